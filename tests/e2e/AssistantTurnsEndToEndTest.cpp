#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assistant/AssistantControls.h"
#include "assistant/AssistantTestBed.h"
#include "assistant/AssistantViewClasses.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/QtAudioEngine.h"
#include "platform/gui/Application.h"
#include "support/FakeClock.h"
#include "support/MicFeeder.h"
#include "support/gui/Desktop.h"

namespace ondrel {
namespace {

using test::AssistantTestBed;
using test::Controls;
namespace panelRow = test::panelRow;
namespace windowRow = test::windowRow;

// The last part of the configuration line the fake service reports: the
// conversation state the turn carried.
std::string stateOf(const std::vector<std::string>& call) {
    const std::string& config = call.front();
    return config.substr(config.find(" state=") + 7);
}

// The audio requests of a turn, up to the end of the utterance: 0.1 s of 16-bit
// audio at 16 kHz each (3200 bytes), never more; now and then one a little short,
// when the resampler holds samples back for the next (the first of a turn always
// is: the resampler's delay).
void expectServiceFrames(const std::vector<std::string>& call) {
    std::vector<int> sizes;
    for (const auto& line : call) {
        if (line.rfind("end of utterance", 0) == 0) {
            break;
        }
        if (line.rfind("audio ", 0) == 0) {
            sizes.push_back(std::stoi(line.substr(6)));
        }
    }
    ASSERT_GE(sizes.size(), 10u);
    const auto full = std::count(sizes.begin(), sizes.end(), 3200);
    EXPECT_GE(full * 10, static_cast<long>(sizes.size()) * 9) << ::testing::PrintToString(sizes);
    for (const int size : sizes) {
        EXPECT_LE(size, 3200);
        EXPECT_EQ(size % 2, 0);
    }
}

// The panel and the window on the real engine, speech through the test desktop's
// virtual microphone, the real players on its null sink, and the fake service over
// TLS. The clock is a fake one, so the window's time-outs stay out of the way.
class AssistantTurnsEndToEndTest : public ::testing::Test {
protected:
    static constexpr std::size_t kFramesPerUtterance = 15;

    static void SetUpTestSuite() {
        registerAssistantViewClasses(platform::Application::shared()->interfaceLoader());
    }

    void SetUp() override {
        ASSERT_TRUE(feeder->ok()) << feeder->error();
        bed.host.window = window.get();
    }

    // Gives the animations a moment and saves a picture of the surface.
    void waitAndShoot(QWidget* surface, const QString& name) {
        bed.waitFor([] { return false; }, 250);
        test::saveScreenshot(test::onDesktop(*surface), name);
    }

    test::FakeClockScope clock;
    // Speaks from its start, a few seconds long: each controller's turns get one.
    std::unique_ptr<test::MicFeeder> speak() {
        return std::make_unique<test::MicFeeder>(
            "what time is it in the mountains today, and will it rain there this afternoon", 0.2);
    }

    std::unique_ptr<test::MicFeeder> feeder = speak();
    std::unique_ptr<platform::AudioEngine> engine = std::make_unique<platform::QtAudioEngine>();
    AssistantTestBed bed{{AssistantTestBed::turn(kFramesPerUtterance, true),
                          AssistantTestBed::turn(kFramesPerUtterance),
                          AssistantTestBed::turn(kFramesPerUtterance, true),
                          AssistantTestBed::turn(kFramesPerUtterance)}};
    std::shared_ptr<test::RecordingWindow> window =
        test::RecordingWindow::create(*engine, bed.host);
    std::shared_ptr<test::RecordingPanel> panel = test::RecordingPanel::create(*engine, bed.host);
};

TEST_F(AssistantTurnsEndToEndTest, WindowAndPanelTurnsWithFollowOnsThenTheTeardown) {
    const std::vector<Controls> twoTurns = {
        windowRow::listening, windowRow::idle, windowRow::speaking, windowRow::idle,
        windowRow::listening, windowRow::idle, windowRow::speaking, windowRow::idle};

    // --- The window: a turn, its reply, and the follow-on on a new client. Both
    // controllers have tapped the engine.
    QWidget* view = panel->view();
    ASSERT_TRUE(view);
    window->showWindow();
    ASSERT_TRUE(bed.waitFor([&] { return window->myWebview2->url().isValid(); }));
    waitAndShoot(window->window(), "AssistantWindowAtRest");
    EXPECT_EQ(test::controlsOf(*window), windowRow::atRest);

    window->startListening();
    auto firstClient = window->api();
    EXPECT_TRUE(window->player()) << "the prompt";
    ASSERT_TRUE(bed.waitFor([&] { return window->changes().size() == 1; }));
    EXPECT_EQ(window->changes().back(), windowRow::listening);
    waitAndShoot(window->window(), "AssistantWindowListening");

    ASSERT_TRUE(bed.waitFor([&] { return window->changes().size() == 3; }));
    EXPECT_EQ(window->changes().back(), windowRow::speaking);
    EXPECT_EQ(window->spokenTextLabel->text(), "\"What time is it\"");
    EXPECT_EQ(window->labelColor(), QColor(Qt::black));
    waitAndShoot(window->window(), "AssistantWindowSpeaking");

    ASSERT_TRUE(bed.waitFor([&] { return window->changes().size() == 5; }))
        << "the follow-on turn starts by itself when the reply has played";
    EXPECT_NE(window->api(), firstClient) << "on a new client";
    ASSERT_TRUE(bed.waitFor([&] { return window->changes().size() == 8; }));
    EXPECT_EQ(window->changes(), twoTurns);
    {
        const auto calls = bed.calls();
        ASSERT_EQ(calls.size(), 2u);
        for (const auto& call : calls) {
            EXPECT_EQ(call.front().rfind("config ", 0), 0u) << "the configuration comes first";
            expectServiceFrames(call);
        }
        EXPECT_EQ(stateOf(calls[1]), "\"\"") << "a new client starts with an empty state";
    }
    EXPECT_FALSE(panel->api()) << "the panel's capture sent nothing of the window's turns";

    // --- The panel: a turn and its follow-on on the same client, carrying the state.
    window->close();
    view->show();
    ASSERT_TRUE(bed.waitFor([&] { return panel->myWebview->url().isValid(); }));
    waitAndShoot(view, "AssistantPanelAtRest");

    feeder = speak();
    panel->startListening();
    auto panelClient = panel->api();
    ASSERT_TRUE(bed.waitFor([&] { return panel->changes().size() == 1; }));
    EXPECT_EQ(panel->changes().back(), panelRow::listening);
    EXPECT_EQ(panel->spokenTextLabel->text(), "");
    waitAndShoot(view, "AssistantPanelListening");
    ASSERT_TRUE(bed.waitFor([&] { return panel->changes().size() == 3; }));
    EXPECT_EQ(panel->spokenTextLabel->text(), "\"What time is it\"");
    EXPECT_EQ(panel->labelColor(), QColor(Qt::white));
    waitAndShoot(view, "AssistantPanelSpeaking");
    ASSERT_TRUE(bed.waitFor([&] { return panel->changes().size() == 8; }));
    EXPECT_EQ(panel->changes(),
              (std::vector<Controls>{panelRow::listening, panelRow::idle, panelRow::speaking,
                                     panelRow::idle, panelRow::listening, panelRow::idle,
                                     panelRow::speaking, panelRow::idle}));
    EXPECT_EQ(panel->api(), panelClient);
    {
        const auto calls = bed.calls();
        ASSERT_EQ(calls.size(), 4u);
        expectServiceFrames(calls[2]);
        expectServiceFrames(calls[3]);
        EXPECT_EQ(stateOf(calls[3]), "\"fake-state-1\"") << "the follow-on carries the state";
    }
    EXPECT_EQ(window->changes().size(), 8u) << "the window's capture sent nothing of the panel's";
    // The follow-on turns began on the playback thread; their controls changed on
    // the main thread all the same.
    EXPECT_TRUE(window->changedOnTheMainThreadOnly());
    EXPECT_TRUE(panel->changedOnTheMainThreadOnly());

    // The window's time-outs find their turns ended and leave them be.
    const std::size_t timeOuts = bed.log.countStartingWith("audio listening..");
    clock->advance(AssistantWindowController::kListeningTimeout);
    bed.log.sync();
    EXPECT_EQ(bed.log.countStartingWith("audio listening..false"), timeOuts + 2);
    EXPECT_EQ(window->changes().size(), 8u);

    // --- The teardown, in its one order: the engine stops, the players finish, the
    // views go, then the engine.
    // Watched from before the controllers' shutdown, which deletes them.
    const QPointer<QWidget> windowView = window->window(), panelView = view;
    engine->shutdown();
    EXPECT_FALSE(engine->start());
    window->shutdown();
    panel->shutdown();
    EXPECT_FALSE(window->api());
    EXPECT_FALSE(panel->player());
    platform::AudioPlayer::shutdownPlayback();
    bed.stopService();
    const std::weak_ptr<AssistantController> windowGone = window, panelGone = panel;
    firstClient.reset();  // a client holds its controller; these two were the test's
    panelClient.reset();
    window.reset();
    panel.reset();
    ASSERT_TRUE(bed.waitFor([&] { return windowGone.expired() && panelGone.expired(); }))
        << "nothing holds a controller once it has let go of its client";
    EXPECT_FALSE(windowView);
    EXPECT_FALSE(panelView);
    engine.reset();
}

}  // namespace
}  // namespace ondrel
