/*
 * Draws audio as a curve, fed either by a tap on an input node or by direct updateBuffer() calls.
 * The tap's callback reduces each buffer to peaks on the capture thread and pushes them into the
 * Feed, which passes the newest set to the main thread. There updateBuffer() turns it into
 * points_, the one thing paintEvent() plots. Only the Feed is shared between the threads; the
 * widget's own members belong to the main thread.
 */
#include "platform/gui/WaveformPlot.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/Dispatch.h"

namespace ondrel::platform {

namespace {

// More points than pixels buys nothing; each point is the peak of its stretch.
constexpr std::size_t kMaxPoints = 512;
// Rolling mode keeps one peak per updateBuffer() call, so this counts buffers and not samples.
constexpr std::size_t kHistoryLength = 256;

// Channel 0 of the buffer, reduced to at most kMaxPoints signed peaks.
std::vector<float> reduce(const PcmBuffer& buffer) {
    const std::uint32_t frames = buffer.frameLength();
    const std::size_t points = std::min<std::size_t>(frames, kMaxPoints);
    std::vector<float> out(points, 0.0f);
    if (points == 0) {
        return out;
    }
    const int frameBytes = buffer.format().bytesPerFrame();
    const auto type = buffer.format().sampleFormat();
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float s =
            AudioFormat::sampleAt(buffer.data() + static_cast<std::size_t>(i) * frameBytes, type);
        // Multiplying before dividing spreads the frames evenly and keeps the index below
        // `points`: with 1024 frames and 512 points, frame 1023 lands in 1023 * 512 / 1024 = 511.
        float& p = out[static_cast<std::size_t>(i) * points / frames];
        // Compares magnitudes but stores the signed sample, so -0.8 replaces 0.5 and the curve
        // still swings both ways.
        if (std::abs(s) > std::abs(p)) {
            p = s;
        }
    }
    return out;
}

}  // namespace

// The tap's side: outlives the widget as long as a capture-thread call holds it, and
// keeps at most one hand-off to the main thread on its way, so a burst of buffers
// costs one.
class WaveformPlot::Feed : public std::enable_shared_from_this<Feed> {
public:
    explicit Feed(WaveformPlot* plot) : plot_(plot) {}

    // Capture thread.
    void push(std::vector<float> points) {
        {
            std::lock_guard lock(mutex_);
            latest_ = std::move(points);
        }
        // A delivery already on its way will pick up the points just stored; those they replaced
        // are never drawn.
        if (posted_.exchange(true)) {
            return;
        }
        Dispatch::mainAsync([self = shared_from_this()] { self->deliver(); });
    }

    // Main thread, like deliver(), so plot_ needs no lock.
    void detach() { plot_ = nullptr; }

private:
    // Main thread.
    void deliver() {
        // Cleared before the points are read: a push that comes after the read then posts a new
        // delivery. Cleared afterwards, its points could wait for the next buffer.
        posted_ = false;
        std::vector<float> points;
        {
            // The lock covers only the copy, so drawing never holds up the capture thread.
            std::lock_guard lock(mutex_);
            points = latest_;
        }
        if (plot_) {
            plot_->updateBuffer(points);
        }
    }

    QPointer<WaveformPlot> plot_;
    std::mutex mutex_;
    std::vector<float> latest_;
    std::atomic<bool> posted_{false};
};

WaveformPlot::WaveformPlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

WaveformPlot::WaveformPlot(AudioInputNode& node, const QRect& frame, std::uint32_t bufferSize,
                           QWidget* parent)
    : WaveformPlot(parent) {
    setGeometry(frame);
    feed_ = std::make_shared<Feed>(this);
    // The callback holds the Feed weakly, so the tap does not keep it alive once the widget is
    // gone.
    std::weak_ptr<Feed> weak = feed_;
    tap_ = node.installTap(bufferSize, std::nullopt, [weak](const PcmBuffer& buffer, std::int64_t) {
        if (auto feed = weak.lock()) {
            feed->push(reduce(buffer));
        }
    });
}

WaveformPlot::~WaveformPlot() {
    // The tap goes first, then the link to the widget. A delivery still queued keeps the Feed
    // alive and finds no plot to update.
    tap_.remove();
    if (feed_) {
        feed_->detach();
    }
}

void WaveformPlot::setShouldFill(bool on) {
    shouldFill_ = on;
    update();
}

void WaveformPlot::setShouldMirror(bool on) {
    shouldMirror_ = on;
    update();
}

void WaveformPlot::setColor(const QColor& color) {
    color_ = color;
    update();
}

void WaveformPlot::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void WaveformPlot::setAutoresizesWidth(bool on) {
    autoresizesWidth_ = on;
    followParent();
}

void WaveformPlot::setShouldOptimizeForRealtimePlot(bool on) {
    optimizeForRealtime_ = on;
}

void WaveformPlot::setPlotType(PlotType type) {
    plotType_ = type;
    history_.clear();
    update();
}

void WaveformPlot::updateBuffer(std::span<const float> samples) {
    if (plotType_ == PlotType::Rolling) {
        float peak = 0.0f;
        for (float s : samples) {
            peak = std::max(peak, std::abs(s));
        }
        history_.push_back(peak);
        // The 257th peak pushes out the oldest, so the curve moves left once the history is full.
        if (history_.size() > kHistoryLength) {
            history_.erase(history_.begin());
        }
        points_ = history_;
    } else {
        points_.assign(samples.begin(), samples.end());
    }
    // update() lets Qt merge several requests into one later paint; repaint() draws before this
    // call returns.
    if (optimizeForRealtime_) {
        update();
    } else {
        repaint();
    }
}

void WaveformPlot::followParent() {
    // Switching the option off counts as having no parent, so the same code also removes the
    // filter from the old one.
    QWidget* parent = autoresizesWidth_ ? parentWidget() : nullptr;
    if (watchedParent_ != parent) {
        if (watchedParent_) {
            watchedParent_->removeEventFilter(this);
        }
        watchedParent_ = parent;
        if (parent) {
            parent->installEventFilter(this);
        }
    }
    if (parent) {
        // Reaches to the parent's right edge: at x 20 in a parent 400 wide, the plot becomes 380
        // wide.
        resize(parent->width() - x(), height());
    }
}

bool WaveformPlot::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        followParent();
    }
    return QWidget::event(event);
}

bool WaveformPlot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent_ && event->type() == QEvent::Resize) {
        followParent();
    }
    return QWidget::eventFilter(watched, event);
}

void WaveformPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundColor_.alpha() > 0) {
        painter.fillRect(rect(), backgroundColor_);
    }
    if (points_.empty() || width() <= 0 || height() <= 0) {
        return;
    }
    const double w = width();
    const double mid = height() / 2.0;
    const double half = mid;
    const std::size_t n = points_.size();
    auto xAt = [&](std::size_t i) {
        // A single point sits at the left edge, which also avoids dividing by n - 1 = 0.
        return n > 1 ? w * static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    };
    auto level = [&](std::size_t i) {
        // Samples beyond full scale are cut off at the widget's edge. At height 100, a level of
        // 0.5 is drawn at y = 50 - 25 = 25.
        const double v = std::clamp(static_cast<double>(points_[i]), -1.0, 1.0);
        return shouldMirror_ ? std::abs(v) : v;
    };

    QPainterPath path;
    path.moveTo(xAt(0), mid - level(0) * half);
    for (std::size_t i = 1; i < n; ++i) {
        path.lineTo(xAt(i), mid - level(i) * half);
    }
    if (shouldMirror_) {
        // Comes back from right to left along the lower half, so that both halves form one closed
        // outline. The test comes before the decrement because an unsigned index cannot go below
        // 0.
        for (std::size_t i = n; i-- > 0;) {
            path.lineTo(xAt(i), mid + level(i) * half);
        }
        path.closeSubpath();
    } else if (shouldFill_) {
        // Closes the area along the middle line, so the fill lies between the curve and zero.
        path.lineTo(xAt(n - 1), mid);
        path.lineTo(xAt(0), mid);
        path.closeSubpath();
    }
    if (shouldFill_) {
        painter.fillPath(path, color_);
    } else {
        painter.setPen(QPen(color_, 1.0));
        painter.drawPath(path);
    }
}

}  // namespace ondrel::platform
