/*
 * Computes a fan of sine waves from the current amplitude and phase and strokes them on the
 * widget. setAmplitude stores the level and asks for a repaint; paintEvent then runs drawRect,
 * which gets its polylines from waves() and drawWave. The phase steps in the drawing itself, so a
 * repaint for another reason moves the waves too.
 */
#include "assistant/SpeechWaveformView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ondrel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Bounds that keep a drawing finite whatever an interface file sets: a density
// near 0 or a huge wave count would otherwise take forever.
constexpr std::int64_t kMaxPointsPerWave = 20000;
constexpr std::int64_t kMaxWaves = 64;

}  // namespace

SpeechWaveformView::SpeechWaveformView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void SpeechWaveformView::setAmplitude(double value) {
    // NaN compares false with everything: without the test it would stick.
    amplitude_ = (std::isnan(value) || value <= idleAmplitude_) ? idleAmplitude_ : value;
    update();
}

SpeechWaveformView::Wave SpeechWaveformView::drawWave(std::int64_t index, double maxAmplitude,
                                                      double normedAmplitude) const {
    Wave wave{{}, index == 0 ? primaryLineWidth_ : secondaryLineWidth_, {}};
    const double width = this->width();
    const double height = this->height();
    const double mid = width * 0.5;
    // One step past the width, so the line reaches the right edge: width 100 and density 1 give
    // 101 points, x from 0 to 100.
    const double end = width + density_;
    if (density_ == 0 || std::isnan(density_) || width <= 0) {
        return wave;
    }
    for (std::int64_t k = 0; k < kMaxPointsPerWave; ++k) {
        const double x = static_cast<double>(k) * density_;
        if (density_ > 0 ? !(x < end) : !(x > end)) {
            break;
        }
        // A parabola, 1 at the middle and 0 at both edges, which pins the wave's ends to half
        // height.
        const double scaling = 1 - std::pow((x - mid) * (1 / mid), 2);
        const double y = height * 0.5 + std::sin((x / width) * (frequency_ * kTwoPi) + phase_) *
                                            ((scaling * maxAmplitude) * normedAmplitude);
        wave.points.emplace_back(x, y);
    }
    return wave;
}

std::vector<SpeechWaveformView::Wave> SpeechWaveformView::waves() const {
    std::vector<Wave> out;
    const double maxAmplitude = height() * 0.5 - primaryLineWidth_;
    // A count of 0 or less skips the loop, so the division by it never meets 0.
    const std::int64_t count = std::min<std::int64_t>(numberOfWaves_, kMaxWaves);
    for (std::int64_t i = 0; i < count; ++i) {
        const double progress = 1.0 - static_cast<double>(i) / static_cast<double>(numberOfWaves_);
        // Of 6 waves, wave 0 gets 0.7 times the amplitude and wave 5 gets -0.55 times; a negative
        // factor flips the wave.
        const double normedAmplitude = (progress * 1.5 - 0.8) * amplitude_;
        const double alphaFactor = std::min((progress / 3.0) * 2 + 0.3333333333333333, 1.0);
        Wave wave = drawWave(i, maxAmplitude, normedAmplitude);
        wave.color = waveColor_;
        wave.color.setAlphaF(static_cast<float>(waveColor_.alphaF() * alphaFactor));
        out.push_back(std::move(wave));
    }
    return out;
}

void SpeechWaveformView::drawRect(QPainter* painter) {
    if (painter && painter->isActive()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Laid out with y up; the widget's y grows downwards.
        painter->translate(0, height());
        painter->scale(1, -1);
        strokeWaves(*painter, waves());
        painter->restore();
    }
    // Outside the test, so a null or inactive painter still advances the phase.
    phase_ += phaseShift_;
}

void SpeechWaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRect(&painter);
}

}  // namespace ondrel
