#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "assistant/WavePath.h"

class QPainter;

namespace ondrel {

// A bundle of sine waves under a parabolic envelope, driven by its owner: each
// updateWithLevel moves the waves along by `phaseShift`, takes the level (never
// below `idleAmplitude`) as their height and asks for a redraw; drawing itself
// changes nothing. Waves 0 to `numberOfWaves` are drawn, both ends included. y grows
// upwards, as the waves are laid out. Its properties can be set from an interface
// file. Main thread only.
class WaveformView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor waveColor READ waveColor WRITE setWaveColor)
    Q_PROPERTY(qint64 numberOfWaves READ numberOfWaves WRITE setNumberOfWaves)
    Q_PROPERTY(double primaryWaveLineWidth READ primaryWaveLineWidth WRITE setPrimaryWaveLineWidth)
    Q_PROPERTY(
        double secondaryWaveLineWidth READ secondaryWaveLineWidth WRITE setSecondaryWaveLineWidth)
    Q_PROPERTY(double idleAmplitude READ idleAmplitude WRITE setIdleAmplitude)
    Q_PROPERTY(double frequency READ frequency WRITE setFrequency)
    Q_PROPERTY(double density READ density WRITE setDensity)
    Q_PROPERTY(double phaseShift READ phaseShift WRITE setPhaseShift)
    Q_PROPERTY(double amplitude READ amplitude)

public:
    explicit WaveformView(QWidget* parent = nullptr);

    QColor waveColor() const { return waveColor_; }
    void setWaveColor(const QColor& v) { waveColor_ = v; }
    qint64 numberOfWaves() const { return numberOfWaves_; }
    void setNumberOfWaves(qint64 v) { numberOfWaves_ = v; }
    double primaryWaveLineWidth() const { return primaryWaveLineWidth_; }
    void setPrimaryWaveLineWidth(double v) { primaryWaveLineWidth_ = v; }
    double secondaryWaveLineWidth() const { return secondaryWaveLineWidth_; }
    void setSecondaryWaveLineWidth(double v) { secondaryWaveLineWidth_ = v; }
    double idleAmplitude() const { return idleAmplitude_; }
    void setIdleAmplitude(double v) { idleAmplitude_ = v; }
    double frequency() const { return frequency_; }
    void setFrequency(double v) { frequency_ = v; }
    double density() const { return density_; }
    void setDensity(double v) { density_ = v; }
    double phaseShift() const { return phaseShift_; }
    void setPhaseShift(double v) { phaseShift_ = v; }
    double amplitude() const { return amplitude_; }

    void updateWithLevel(double level);

    using Wave = WavePath;
    // The waves a drawing paints, in painting order, in the view's own
    // coordinates (y up).
    std::vector<Wave> waves() const;

    // Fills `dirty` with the painter's current brush over what lies beneath the
    // view and strokes the waves; nothing without a painter.
    void drawRect(QPainter* painter, const QRectF& dirty);

    double phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double phase_ = 0.0;
    double amplitude_ = 0.3;
    QColor waveColor_ = Qt::black;
    qint64 numberOfWaves_ = 5;
    double primaryWaveLineWidth_ = 3.0;
    double secondaryWaveLineWidth_ = 1.0;
    double idleAmplitude_ = 0.01;
    double frequency_ = 1.25;
    double density_ = 5.0;
    double phaseShift_ = -0.15;
};

}  // namespace ondrel
