#pragma once

#include <QColor>
#include <QPointF>
#include <vector>

class QPainter;

namespace ondrel {

// One wave of an animated waveform view, as it is stroked: a polyline in the view's
// own coordinates (y up), with its pen.
struct WavePath {
    std::vector<QPointF> points;
    double lineWidth;
    QColor color;
};

// Strokes the waves in order on a painter already flipped to y up. A wave with no
// points draws nothing.
void strokeWaves(QPainter& painter, const std::vector<WavePath>& waves);

}  // namespace ondrel
