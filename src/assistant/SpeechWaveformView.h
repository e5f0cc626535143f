#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "assistant/WavePath.h"

class QPainter;

namespace ondrel {

// A bundle of sine waves under a parabolic envelope, animating speech: the waves'
// height follows `amplitude`, and each drawing moves them along by `phaseShift`.
// Setting `amplitude` also asks for the next frame, so feeding it a level at a
// steady rate animates it. y grows upwards, as the waves are laid out. Its
// properties can be set from an interface file. Main thread only.
class SpeechWaveformView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double frequency READ frequency WRITE setFrequency)
    Q_PROPERTY(double idleAmplitude READ idleAmplitude WRITE setIdleAmplitude)
    Q_PROPERTY(double phaseShift READ phaseShift WRITE setPhaseShift)
    Q_PROPERTY(double density READ density WRITE setDensity)
    Q_PROPERTY(double primaryLineWidth READ primaryLineWidth WRITE setPrimaryLineWidth)
    Q_PROPERTY(double secondaryLineWidth READ secondaryLineWidth WRITE setSecondaryLineWidth)
    Q_PROPERTY(qint64 numberOfWaves READ numberOfWaves WRITE setNumberOfWaves)
    Q_PROPERTY(QColor waveColor READ waveColor WRITE setWaveColor)
    Q_PROPERTY(double amplitude READ amplitude WRITE setAmplitude)

public:
    explicit SpeechWaveformView(QWidget* parent = nullptr);

    double frequency() const { return frequency_; }
    void setFrequency(double v) { frequency_ = v; }
    double idleAmplitude() const { return idleAmplitude_; }
    void setIdleAmplitude(double v) { idleAmplitude_ = v; }
    double phaseShift() const { return phaseShift_; }
    void setPhaseShift(double v) { phaseShift_ = v; }
    double density() const { return density_; }
    void setDensity(double v) { density_ = v; }
    double primaryLineWidth() const { return primaryLineWidth_; }
    void setPrimaryLineWidth(double v) { primaryLineWidth_ = v; }
    double secondaryLineWidth() const { return secondaryLineWidth_; }
    void setSecondaryLineWidth(double v) { secondaryLineWidth_ = v; }
    qint64 numberOfWaves() const { return numberOfWaves_; }
    void setNumberOfWaves(qint64 v) { numberOfWaves_ = v; }
    QColor waveColor() const { return waveColor_; }
    void setWaveColor(const QColor& v) { waveColor_ = v; }
    double amplitude() const { return amplitude_; }
    // Never below idleAmplitude as it is now; asks for a redraw.
    void setAmplitude(double value);

    // One wave as drawWave strokes it, in the view's own coordinates (y up).
    using Wave = WavePath;
    // The waves the next drawing paints, in painting order.
    std::vector<Wave> waves() const;

    // Paints all waves with `painter` (nothing without one), then moves the phase
    // on: after every drawing, even of no waves.
    void drawRect(QPainter* painter);

    double phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Wave drawWave(std::int64_t index, double maxAmplitude, double normedAmplitude) const;

    double frequency_ = 1.5;
    double idleAmplitude_ = 0.01;
    double phaseShift_ = -0.15;
    double density_ = 1.0;
    double primaryLineWidth_ = 1.5;
    double secondaryLineWidth_ = 0.5;
    qint64 numberOfWaves_ = 6;
    QColor waveColor_ = Qt::white;
    double amplitude_ = 1.0;
    double phase_ = 0.0;
};

}  // namespace ondrel
