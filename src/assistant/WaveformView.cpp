#include "assistant/WaveformView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Bounds that keep a drawing finite whatever an interface file sets.
constexpr std::int64_t kMaxPointsPerWave = 20000;
constexpr std::int64_t kMaxWaves = 64;

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {}

void WaveformView::updateWithLevel(double level) {
    phase_ += phaseShift_;
    amplitude_ = std::isnan(level) ? idleAmplitude_ : std::max(level, idleAmplitude_);
    update();
}

std::vector<WaveformView::Wave> WaveformView::waves() const {
    std::vector<Wave> out;
    const double width = this->width();
    const double height = this->height();
    const std::int64_t last = std::min<std::int64_t>(numberOfWaves_, kMaxWaves);
    for (std::int64_t i = 0; i <= last; ++i) {
        Wave wave{{}, i == 0 ? primaryWaveLineWidth_ : secondaryWaveLineWidth_, waveColor_};
        // With no further waves (a count of 0) the one wave is the primary one
        // rather than 0/0.
        const double progress = numberOfWaves_ == 0 ? 1.0
                                                    : 1.0 - static_cast<double>(i) /
                                                                static_cast<double>(numberOfWaves_);
        const double normedAmplitude = (progress * 1.5 - 0.5) * amplitude_;
        // A density of 0 or below never reaches the end; such a wave has no points.
        if (width + density_ > 0 && density_ > 0 && width > 0) {
            const double halfHeight = height * 0.5;
            const double mid = width * 0.5;
            const double maxAmplitude = halfHeight - 4.0;
            double x = 0;
            for (std::int64_t k = 0; k < kMaxPointsPerWave; ++k) {
                const double scaling = 1 - std::pow((x - mid) * (1 / mid), 2);
                const float argument =
                    static_cast<float>((x / width) * kTwoPi * frequency_ + phase_);
                const double s = static_cast<double>(std::sin(argument));
                wave.points.emplace_back(
                    x, halfHeight + s * ((scaling * maxAmplitude) * normedAmplitude));
                x += density_;
                if (!(x < width + density_)) {
                    break;
                }
            }
        }
        out.push_back(std::move(wave));
    }
    return out;
}

void WaveformView::drawRect(QPainter* painter, const QRectF& dirty) {
    if (!painter || !painter->isActive()) {
        return;
    }
    painter->save();
    // The clear of the bounds is Qt's: a translucent window's backing store is
    // cleared before it paints, and a view inside a window is painted over what
    // its parent drew. Erasing here would punch a black hole into an opaque
    // parent.
    // The fill takes whatever brush the painter holds; the view sets none.
    painter->fillRect(dirty, painter->brush());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(0, height());
    painter->scale(1, -1);
    strokeWaves(*painter, waves());
    painter->restore();
}

void WaveformView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawRect(&painter, event->rect());
}

}  // namespace ondrel
