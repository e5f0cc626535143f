/*
 * Joins each wave's points with straight segments and strokes them in list order, so later waves
 * lie over earlier ones.
 */
#include "assistant/WavePath.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace ondrel {

void strokeWaves(QPainter& painter, const std::vector<WavePath>& waves) {
    for (const WavePath& wave : waves) {
        // front() below needs at least one point.
        if (wave.points.empty()) {
            continue;
        }
        QPainterPath path(wave.points.front());
        for (std::size_t i = 1; i < wave.points.size(); ++i) {
            path.lineTo(wave.points[i]);
        }
        painter.strokePath(path, QPen(wave.color, wave.lineWidth));
    }
}

}  // namespace ondrel
