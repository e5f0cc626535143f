#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/gui/WaveformPlot.h"
#include "support/AudioSignals.h"
#include "support/FakeAudioEngine.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

TEST(WaveformPlot, ShowsTheLatestBufferReducedToPeaks) {
    test::FakeAudioEngine engine;
    WaveformPlot plot(*engine.inputNode(), QRect(0, 0, 200, 50));
    engine.start();
    engine.feed(test::toInt16(test::sine(441, 44100, 4096, 0.5)));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !plot.points().empty(); }, 2000));
    EXPECT_LE(plot.points().size(), 1024u);
    float peak = 0;
    for (float p : plot.points()) {
        peak = std::max(peak, std::abs(p));
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
}

TEST(WaveformPlot, ARollingPlotKeepsOneLevelPerBuffer) {
    WaveformPlot plot;
    plot.setPlotType(WaveformPlot::PlotType::Rolling);
    const float quiet[] = {0.1f, -0.2f};
    const float loud[] = {0.9f, -0.4f};
    plot.updateBuffer(quiet);
    plot.updateBuffer(loud);
    EXPECT_EQ(plot.points(), (std::vector<float>{0.2f, 0.9f}));
}

// The capture thread may still hold the tap while the plot goes; nothing it sends
// afterwards may reach the destroyed widget.
TEST(WaveformPlot, BuffersAfterThePlotIsGoneGoNowhere) {
    test::FakeAudioEngine engine;
    auto plot = std::make_unique<WaveformPlot>(*engine.inputNode(), QRect(0, 0, 100, 20));
    engine.start();
    engine.feed(test::toInt16(test::sine(441, 44100, 1024, 0.5)));  // queued to the main thread
    plot.reset();
    engine.feed(test::toInt16(test::sine(441, 44100, 4096, 0.5)));  // the tap is gone
    test::runMainLoopUntil([] { return false; }, 50);               // runs the queued hand-off
}

// The engine may go first, at the end of the program say: the plot's own end must
// not reach into it.
TEST(WaveformPlot, OutlivesItsEngine) {
    auto engine = std::make_unique<test::FakeAudioEngine>();
    auto plot = std::make_unique<WaveformPlot>(*engine->inputNode(), QRect(0, 0, 100, 20));
    engine->start();
    engine->feed(test::toInt16(test::sine(441, 44100, 1024, 0.5)));
    engine.reset();
    plot.reset();
    test::runMainLoopUntil([] { return false; }, 50);  // runs the queued hand-off
}

TEST(WaveformPlot, FollowsItsParentsWidth) {
    QWidget host;
    host.resize(300, 60);
    host.show();
    WaveformPlot plot(&host);
    plot.setGeometry(0, 0, 300, 60);
    plot.setAutoresizesWidth(true);
    host.resize(420, 60);
    EXPECT_EQ(plot.width(), 420);
    plot.setAutoresizesWidth(false);
    host.resize(200, 60);
    EXPECT_EQ(plot.width(), 420);
}

}  // namespace
}  // namespace ondrel::platform
