/*
 * Checks what a capture puts on screen: a red waveform plot laid inside a host view, whose clicks
 * it passes on to the owner. The tests run through setupPlot, which creates the plot, starts its
 * colour cycle and makes the host report clicks. Colour steps follow the fake clock, so they
 * happen only when a test advances it. Audio takes another path: samples fed to the fake engine
 * become plot points once the main loop runs, which is why the drawing test waits before it reads
 * them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include "RecordingOwner.h"
#include "assistant/MicrophoneCapture.h"
#include "support/AudioSignals.h"
#include "support/FakeAudioEngine.h"
#include "support/FakeClock.h"
#include "support/MainLoop.h"

namespace ondrel {
namespace {

class MicrophonePlotTest : public testing::Test {
protected:
    MicrophonePlotTest() { host.resize(300, 80); }

    test::FakeClockScope clock;  // before the capture, whose colour timer uses it
    test::FakeAudioEngine engine;
    test::RecordingOwner owner;
    CustomPlot host;
    // Declared last, so it is destroyed first, while the engine, owner and host it was given still
    // exist.
    MicrophoneCapture capture{engine, owner};
};

TEST_F(MicrophonePlotTest, SetupPutsAStyledPlotOfTheMicrophoneInsideTheWaveformView) {
    capture.setupPlot(&host);
    platform::WaveformPlot* plot = capture.plot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->parentWidget(), &host);
    EXPECT_EQ(plot->geometry(), host.rect());
    EXPECT_TRUE(plot->shouldFill());
    EXPECT_TRUE(plot->shouldMirror());
    EXPECT_EQ(plot->color(), QColor(Qt::red));
    EXPECT_EQ(plot->backgroundColor().alpha(), 0);
    EXPECT_TRUE(plot->autoresizesWidth());
    EXPECT_TRUE(plot->shouldOptimizeForRealtimePlot());
    EXPECT_EQ(plot->plotType(), platform::WaveformPlot::PlotType::Buffer);

    // Qt holds back resize events for a hidden widget, so the host has to be visible for the new
    // width to reach the plot at once.
    host.show();
    host.resize(500, 80);
    EXPECT_EQ(plot->width(), 500) << "the plot follows its host's width";
}

TEST_F(MicrophonePlotTest, ColourStepsEveryThreeQuartersOfASecond) {
    capture.setupPlot(&host);
    const QColor red(Qt::red), blue(Qt::blue), yellow(Qt::yellow), green(Qt::green);
    // The index names the colour to come, not the one shown: it starts at 1 with red (0) on
    // screen, and five steps take it to 6, which wraps over four colours to 2.
    EXPECT_EQ(capture.colorChangingIndex(), 1);
    std::vector<QColor> seen{capture.plot()->color()};
    for (int tick = 0; tick < 5; ++tick) {
        clock->advance(0.75);
        seen.push_back(capture.plot()->color());
    }
    EXPECT_EQ(seen, (std::vector<QColor>{red, blue, yellow, green, red, blue}));
    EXPECT_EQ(capture.colorChangingIndex(), 2);
}

TEST_F(MicrophonePlotTest, AClickOnTheWaveformViewIsTheMicrophoneButton) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &press);
    EXPECT_EQ(owner.buttonActions, 0) << "no listener yet: nothing happens";

    capture.setupPlot(&host);
    EXPECT_TRUE(capture.plot()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "the plot covers its host and must let clicks through";
    QCoreApplication::sendEvent(&host, &press);
    EXPECT_EQ(owner.buttonActions, 1);
    ASSERT_TRUE(owner.lastSender.has_value());
    EXPECT_EQ(std::any_cast<QMouseEvent*>(owner.lastSender), &press) << "the event is the sender";
}

// The waveform view belongs to the interface and may outlive the capture that
// gave it its listener: a click then reaches nothing.
TEST_F(MicrophonePlotTest, AClickAfterTheCaptureHasGoneReachesNothing) {
    test::RecordingOwner other;
    auto gone = std::make_unique<MicrophoneCapture>(engine, other);
    CustomPlot view;
    gone->setupPlot(&view);
    gone.reset();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(other.buttonActions, 0);
}

TEST_F(MicrophonePlotTest, ThePlotDrawsWhatTheTapCapturesOnTheMainThread) {
    capture.setupPlot(&host);
    host.setStyleSheet("background: #2a2d33");
    // Neither installTap nor startForwarding is called: the plot gets its samples without a turn
    // being in progress.
    engine.start();
    const auto tone = test::toInt16(test::sine(220, 44100, 4410, 0.8));
    engine.feed(tone);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !capture.plot()->points().empty(); }, 2000));
    engine.stop();
    float peak = 0;
    for (float p : capture.plot()->points()) {
        peak = std::max(peak, std::abs(p));
    }
    EXPECT_NEAR(peak, 0.8, 0.01);

    QImage image(host.size(), QImage::Format_ARGB32);
    // The same colour as the style sheet's #2a2d33.
    image.fill(QColor(42, 45, 51));
    host.render(&image);
    QDir().mkpath(ONDREL_TEST_SCREENSHOT_DIR);
    image.save(QString(ONDREL_TEST_SCREENSHOT_DIR) + "/MicrophonePlot.png");
    // The middle of the 300 by 80 host. The clock was never advanced, so the plot still has its
    // first colour.
    EXPECT_EQ(image.pixelColor(150, 40), QColor(Qt::red)) << "filled about the centre line";
}

}  // namespace
}  // namespace ondrel
