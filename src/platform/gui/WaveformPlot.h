#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/AudioInputNode.h"
#include "platform/audio/AudioTap.h"

namespace ondrel::platform {

// A live plot of what an input node captures: the waveform of the latest buffer
// (buffer plot) or a scrolling history of buffer levels (rolling plot), optionally
// filled and mirrored about the centre line. Its tap runs on the capture thread and
// only hands a reduced copy of each buffer to the main thread, where the plot
// repaints. A widget: use it on the main thread only. The node may go before the
// plot: the plot holds nothing of it but its tap's handle.
class WaveformPlot : public QWidget {
    Q_OBJECT

public:
    enum class PlotType { Buffer, Rolling };

    static constexpr std::uint32_t kDefaultBufferSize = 1024;

    // Without a node: a plot that shows what updateBuffer gives it.
    explicit WaveformPlot(QWidget* parent = nullptr);
    // Taps `node` with buffers of `bufferSize` frames until the plot is destroyed,
    // which removes the tap (and waits for a call of it in progress).
    WaveformPlot(AudioInputNode& node, const QRect& frame,
                 std::uint32_t bufferSize = kDefaultBufferSize, QWidget* parent = nullptr);
    ~WaveformPlot() override;

    bool shouldFill() const { return shouldFill_; }
    void setShouldFill(bool on);
    bool shouldMirror() const { return shouldMirror_; }
    void setShouldMirror(bool on);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // A colour with alpha 0 (the default) leaves the host's background showing.
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // On: the plot keeps the width of its parent widget.
    bool autoresizesWidth() const { return autoresizesWidth_; }
    void setAutoresizesWidth(bool on);
    // On: a burst of buffers costs one repaint, so a busy main thread never queues
    // a backlog of stale frames.
    bool shouldOptimizeForRealtimePlot() const { return optimizeForRealtime_; }
    void setShouldOptimizeForRealtimePlot(bool on);
    PlotType plotType() const { return plotType_; }
    void setPlotType(PlotType type);

    // Plots these samples (-1.0 to 1.0) as the current buffer.
    void updateBuffer(std::span<const float> samples);
    // The points the plot is drawing, for tests.
    const std::vector<float>& points() const { return points_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Feed;
    void followParent();

    std::shared_ptr<Feed> feed_;
    AudioTap tap_;
    QPointer<QWidget> watchedParent_;

    bool shouldFill_ = false;
    bool shouldMirror_ = false;
    QColor color_ = Qt::white;
    QColor backgroundColor_ = Qt::transparent;
    bool autoresizesWidth_ = false;
    bool optimizeForRealtime_ = false;
    PlotType plotType_ = PlotType::Buffer;
    std::vector<float> points_;
    std::vector<float> history_;  // rolling plot: one level per buffer
};

}  // namespace ondrel::platform
