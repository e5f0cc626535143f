#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "AssistantControls.h"
#include "assistant/AssistantTestBed.h"
#include "assistant/AssistantViewClasses.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Alert.h"
#include "platform/gui/Application.h"
#include "support/FakeAudioEngine.h"
#include "support/FakeClock.h"
#include "support/gui/Desktop.h"

namespace ondrel {
namespace {

using test::AssistantTestBed;
using test::controlsOf;
namespace panelRow = test::panelRow;
namespace windowRow = test::windowRow;

// The panel and the window on one fake engine, with the real conversation client
// against the fake service over TLS, the real players, and a clock that moves only
// when told. The service ends the utterance after eight audio requests unless a
// test says otherwise.
class AssistantControllersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerAssistantViewClasses(platform::Application::shared()->interfaceLoader());
    }

    explicit AssistantControllersTest(
        std::vector<test::FakeAssistantProvider::Options> turns = {AssistantTestBed::turn(8)})
        : bed(std::move(turns)) {
        bed.host.window = window.get();
        bed.host.onClosePopover = [this] { panel->stopListening(); };
    }

    void TearDown() override {
        EXPECT_TRUE(window->changedOnTheMainThreadOnly());
        EXPECT_TRUE(panel->changedOnTheMainThreadOnly());
        window->shutdown();
        panel->shutdown();
        clock->advance(60);  // time-outs still pending hold the window
        bed.stopService();   // calls still open hold their clients, which hold the controllers
        const std::weak_ptr<AssistantController> windowGone = window, panelGone = panel;
        window.reset();
        panel.reset();
        EXPECT_TRUE(bed.waitFor([&] { return windowGone.expired() && panelGone.expired(); }))
            << "a controller and its clients still hold each other";
    }

    void showWindow() {
        window->showWindow();
        ASSERT_NE(window->window(), nullptr);
    }
    void showPanel() {
        ASSERT_NE(panel->view(), nullptr);
        panel->view()->show();
    }

    // Feeds the engine 0.1 s of tone at a time, as the capture thread would, with
    // the main loop running between, until the engine has stopped (the service
    // heard the end of the utterance) or `seconds` have been fed.
    bool speakUntilStopped(double seconds = 4) {
        std::vector<std::int16_t> chunk(4410);
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<std::int16_t>(6000 * std::sin(static_cast<double>(i) * 0.06));
        }
        for (double fed = 0; fed < seconds && engine.running(); fed += 0.1) {
            engine.feed(std::span<const std::int16_t>(chunk));
            bed.waitFor([&] { return !engine.running(); }, 30);
        }
        return !engine.running();
    }

    // Whether the controller's reply has begun: its turn's answer, the end of the
    // utterance with the stop it brings included, is all in.
    template <typename Recording>
    static bool replying(const Recording& controller, const test::Controls& speaking) {
        const auto& changes = controller.changes();
        return std::find(changes.begin(), changes.end(), speaking) != changes.end();
    }

    std::size_t logLines(const std::string& prefix) {
        bed.log.sync();
        return bed.log.countStartingWith(prefix);
    }

    test::FakeClockScope clock;
    test::FakeAudioEngine engine;
    AssistantTestBed bed;
    std::shared_ptr<test::RecordingWindow> window = test::RecordingWindow::create(engine, bed.host);
    std::shared_ptr<test::RecordingPanel> panel = test::RecordingPanel::create(engine, bed.host);
};

// A window's turn on the fake engine: the state of its controls at each step, the
// request text in black, the reply to its end, and its client, used for one turn.
TEST_F(AssistantControllersTest, WindowTurnFromStartToTheEndOfItsReply) {
    showWindow();
    EXPECT_EQ(controlsOf(*window), windowRow::atRest);
    EXPECT_EQ(engine.device, engine.devices.front())
        << "the output device is refused; the node stays on the input device";

    window->startListening();
    const auto turn = window->api();
    ASSERT_TRUE(turn);
    EXPECT_TRUE(window->player()) << "the prompt";
    ASSERT_TRUE(bed.waitFor([&] { return !window->changes().empty(); }));
    EXPECT_EQ(controlsOf(*window), windowRow::listening);
    EXPECT_EQ(window->spokenTextLabel->text(), AssistantController::kPromptText)
        << "the window's label keeps its text while it listens";

    ASSERT_TRUE(speakUntilStopped()) << "the service ends the utterance";
    ASSERT_TRUE(bed.waitFor([&] { return window->changes().size() >= 4; }));
    EXPECT_EQ(window->changes(),
              (std::vector<test::Controls>{windowRow::listening, windowRow::idle,
                                           windowRow::speaking, windowRow::idle}));
    EXPECT_EQ(window->spokenTextLabel->text(), "\"What time is it\"");
    EXPECT_EQ(window->labelColor(), QColor(Qt::black));
    EXPECT_EQ(logLines("Request text: what time is it"), 1u);
    EXPECT_EQ(window->api(), turn);
    EXPECT_FALSE(window->player()->playing());

    const auto calls = bed.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].front().rfind("config ", 0), 0u);
    EXPECT_GE(bed.count(0, "audio 3200"), 7u);
}

TEST_F(AssistantControllersTest, OfflineStartShowsTheAlertAndBeginsNothing) {
    showWindow();
    showPanel();
    bed.host.reachability->setReachable(false);
    window->startListening();
    panel->startListening();

    const auto alerts = bed.alerts->shown();
    ASSERT_EQ(alerts.size(), 2u);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.style, platform::AlertStyle::warning);
        EXPECT_EQ(alert.messageText, "Ondrel Alert");
        EXPECT_EQ(alert.informativeText,
                  "You are not connected to internet, Please connect to use Ondrel.");
        EXPECT_EQ(alert.buttonTitles, QStringList{"OK"});
    }
    bed.waitFor([] { return false; }, 300);
    EXPECT_EQ(engine.starts, 0);
    EXPECT_FALSE(window->player()) << "no prompt";
    EXPECT_EQ(bed.callCount(), 0u);
    EXPECT_TRUE(window->changes().empty());
    EXPECT_TRUE(panel->changes().empty());
    EXPECT_FALSE(panel->api()) << "the panel makes its client only for a turn it begins";

    // The window's time-out still runs, and there is no turn for it to end.
    clock->advance(AssistantWindowController::kListeningTimeout);
    EXPECT_EQ(logLines("audio listening..false"), 1u);
    bed.waitFor([] { return false; }, 100);
    EXPECT_TRUE(window->changes().empty());
    EXPECT_EQ(controlsOf(*window), windowRow::atRest);

    // A follow-on start comes on the playback thread: its alert waits for the main
    // thread, and the start does not wait for the alert.
    std::thread([&] { panel->startListening(); }).join();
    ASSERT_TRUE(bed.waitFor([&] { return bed.alerts->shown().size() == 3; }));
    EXPECT_EQ(bed.alerts->shown()[2].thread, std::this_thread::get_id());
}

TEST_F(AssistantControllersTest, WithoutAnInputDeviceTheAlertComesOnceAndTurnsSendNoAudio) {
    engine.devices.clear();
    showWindow();
    window->close();
    window->showWindow();
    showPanel();
    const auto alerts = bed.alerts->shown();
    ASSERT_EQ(alerts.size(), 2u) << "once for each controller's load";
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.style, platform::AlertStyle::critical);
        EXPECT_EQ(alert.messageText, "Google Assistant");
        EXPECT_EQ(alert.informativeText,
                  "Please attach Audio Input device to start with Google Assistant");
        EXPECT_TRUE(alert.buttonTitles.isEmpty());
    }
    EXPECT_FALSE(engine.device) << "no device is set";

    window->startListening();
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::listening; }));
    EXPECT_TRUE(window->player()) << "the prompt plays";
    EXPECT_TRUE(engine.running());
    speakUntilStopped(1.0);
    EXPECT_TRUE(engine.running()) << "no tap, so the service hears nothing and the turn goes on";

    clock->advance(AssistantWindowController::kListeningTimeout);
    EXPECT_EQ(logLines("audio listening..true"), 1u);
    EXPECT_FALSE(engine.running());
    ASSERT_TRUE(bed.waitFor([&] { return bed.count(0, "replied") == 1; }));
    EXPECT_EQ(bed.count(0, "config "), 1u);
    EXPECT_EQ(bed.count(0, "audio "), 0u);
}

TEST_F(AssistantControllersTest, MicrophoneButtonStopsDuringThePromptAndDoesNothingDuringAReply) {
    showWindow();
    window->startListening();
    ASSERT_TRUE(window->player() && window->player()->playing()) << "the prompt plays";
    window->buttonAction(std::any());
    EXPECT_FALSE(engine.running());

    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::speaking; }));
    const auto reply = window->player();
    window->buttonAction(std::any());
    bed.waitFor([] { return false; }, 300);
    EXPECT_EQ(engine.starts, 1);
    EXPECT_EQ(bed.callCount(), 1u);
    EXPECT_EQ(window->player(), reply);
    EXPECT_TRUE(reply->playing());
    EXPECT_EQ(controlsOf(*window), windowRow::speaking);
}

TEST_F(AssistantControllersTest, ClosingTheWindowEndsTheTurnAndItsReplyStillPlays) {
    showWindow();
    window->startListening();
    window->closeClick(std::any());
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(bed.host.isAssisViewOpenWrites, std::vector<bool>{false});

    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::speaking; }));
    EXPECT_TRUE(window->player()->playing()) << "the reply of the closed window's turn plays";
    window->showWindow();
    window->closeClick(std::any());
    bed.waitFor([] { return false; }, 200);
    EXPECT_TRUE(window->player()->playing()) << "closing while it plays leaves it playing";
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::idle; }));
    EXPECT_EQ(logLines("Closed send"), 1u);
}

// The panel's close while listening stops the turn, then the application's close
// of the popover stops it again.
TEST_F(AssistantControllersTest, ClosingThePanelWhileItListensStopsTwice) {
    showPanel();
    bed.host.popoverShown = true;
    panel->startListening();
    ASSERT_TRUE(engine.running());
    panel->closeClick(std::any());
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(bed.host.closePopoverCalls, 1);
    ASSERT_TRUE(bed.waitFor([&] { return logLines("Closed send") == 1; }));
    // Every later end of the same call's audio is refused: the popover's own stop,
    // and the one the service's end of the utterance brings once its answer is in.
    ASSERT_TRUE(bed.waitFor([&] { return replying(*panel, panelRow::speaking); }));
    EXPECT_EQ(logLines("Close catch: "), 2u);
    // The service's own account of the call may come a moment after the client's.
    EXPECT_TRUE(bed.waitFor([&] { return bed.count(0, "config ") == 1u; }));

    // Not shown, not listening: nothing to stop, nothing to close.
    panel->closeClick(std::any());
    EXPECT_EQ(bed.host.closePopoverCalls, 1);
}

// At quit a turn's call may still be open, and its client holds the controller past
// the event loop: the views and the web engine's pages must not stay with it.
TEST_F(AssistantControllersTest, ShutdownDeletesTheViewsOfAControllerThatAnOpenTurnStillHolds) {
    showWindow();
    showPanel();
    window->startListening();
    panel->startListening();
    const std::shared_ptr<API> windowTurn = window->api();
    const std::shared_ptr<API> panelTurn = panel->api();
    ASSERT_TRUE(windowTurn && panelTurn);
    const QPointer<QWidget> windowView = window->window();
    const QPointer<QWidget> panelView = panel->view();
    const QPointer<platform::WebView> pages[] = {window->myWebview, window->myWebview2,
                                                 panel->myWebview};

    window->shutdown();
    panel->shutdown();
    EXPECT_TRUE(windowView.isNull());
    EXPECT_TRUE(panelView.isNull());
    for (const auto& page : pages) {
        EXPECT_TRUE(page.isNull());
    }
    EXPECT_EQ(window->window(), nullptr);
    EXPECT_EQ(panel->view(), nullptr);
    EXPECT_FALSE(window->settingsWindow);
}

TEST_F(AssistantControllersTest, SigningOutShowsThePromptTextAndLeavesTheTurnRunning) {
    showWindow();
    showPanel();
    struct Case {
        const char* name;
        AssistantController* controller;
        QColor color;
        bool windowShown;
        std::vector<bool> isAssisViewOpenWrites;
        std::function<bool()> replying;
    };
    const Case cases[] = {
        {"panel",
         panel.get(),
         Qt::white,
         true,
         {},
         [&] { return replying(*panel, panelRow::speaking); }},
        {"window",
         window.get(),
         Qt::black,
         false,
         {false},
         [&] { return replying(*window, windowRow::speaking); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.host.isAssisViewOpenWrites.clear();
        window->showWindow();
        platform::UserDefaults::standard().setBool("logged_in", true);
        c.controller->startListening();
        c.controller->updateRequestText("play some music");
        bed.waitFor([&] { return c.controller->spokenTextLabel->text() == "\"Play some music\""; });

        c.controller->logoutClicked(std::any());
        EXPECT_EQ(c.controller->spokenTextLabel->text(), "What's on your mind?");
        EXPECT_EQ(c.controller->spokenTextLabel->palette().color(QPalette::WindowText), c.color);
        EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("logged_in"));
        EXPECT_EQ(window->window()->isVisible(), c.windowShown);
        EXPECT_EQ(bed.host.isAssisViewOpenWrites, c.isAssisViewOpenWrites);
        EXPECT_TRUE(engine.running()) << "the turn goes on";
        c.controller->stopListening();
        // The end of the utterance stops the shared engine too: it must have come
        // before the next case starts listening.
        ASSERT_TRUE(bed.waitFor(c.replying));
    }
}

// A turn's time-out ends that turn only while it still listens.
TEST_F(AssistantControllersTest, TimeOutEndsItsTurnOnlyWhileThatTurnListens) {
    showWindow();

    // Still listening at 5 s: ended, and its reply follows.
    clock->advance(1);
    window->startListening();
    clock->advance(AssistantWindowController::kListeningTimeout - 0.001);
    EXPECT_TRUE(engine.running());
    clock->advance(0.001);
    EXPECT_EQ(logLines("audio listening..true"), 1u);
    EXPECT_FALSE(engine.running());
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::speaking; }));

    // Ended by the service at 2 s, its reply playing at 5 s: the time-out only
    // writes its line; no second end of the audio, no change of the controls.
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::idle; }));
    window->startListening();
    clock->advance(2);
    ASSERT_TRUE(speakUntilStopped());
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::speaking; }));
    const std::size_t changes = window->changes().size();
    const std::size_t halfCloses = logLines("Closed send");
    clock->advance(3);
    EXPECT_EQ(logLines("audio listening..false"), 1u);
    bed.waitFor([] { return false; }, 200);
    EXPECT_EQ(logLines("Closed send"), halfCloses);
    EXPECT_EQ(window->changes().size(), changes);
    EXPECT_EQ(controlsOf(*window), windowRow::speaking);
    EXPECT_TRUE(window->player()->playing());
}

class AssistantFollowOnTest : public AssistantControllersTest {
protected:
    AssistantFollowOnTest()
        : AssistantControllersTest({AssistantTestBed::turn(8, true), AssistantTestBed::turn(0)}) {}
};

// A follow-on turn that begins 4 s after the first: the first turn's time-out at
// 5 s leaves it listening; its own, at 9 s, ends it.
TEST_F(AssistantFollowOnTest, AnEarlierTimeOutLeavesTheFollowOnTurnListening) {
    showWindow();
    window->startListening();
    const auto first = window->api();
    ASSERT_TRUE(speakUntilStopped());
    clock->advance(4);
    ASSERT_TRUE(bed.waitFor([&] { return bed.callCount() == 2 && engine.running(); }))
        << "the follow-on turn begins when the reply has played";
    ASSERT_NE(window->api(), first) << "on a client of its own";
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*window) == windowRow::listening; }));

    clock->advance(1);
    EXPECT_EQ(logLines("audio listening..true"), 1u);
    EXPECT_TRUE(engine.running()) << "the user's answer is not cut off";
    clock->advance(3.999);
    EXPECT_TRUE(engine.running());
    clock->advance(0.001);
    EXPECT_EQ(logLines("audio listening..true"), 2u);
    EXPECT_FALSE(engine.running());
    const std::string config = bed.calls()[1].front();
    EXPECT_EQ(config.substr(config.find(" state=")), " state=\"\"")
        << "a new client carries no conversation state";
}

TEST_F(AssistantControllersTest, RequestTextIsShownQuotedWithItsFirstLetterCapitalised) {
    showWindow();
    showPanel();
    const std::pair<const char*, const char*> texts[] = {
        {"what time is it", "\"What time is it\""},
        {"a", "\"A\""},
        {"5 minutes timer", "\"5 minutes timer\""},
        {"\"quoted\" words", "\"\"quoted\" words\""},
        {"Already Capital", "\"Already Capital\""},
        {"élan vital", "\"Élan vital\""},
        {"ǆungla", "\"ǅungla\""},  // title case, not upper case
        {"über uns", "\"Über uns\""},
    };
    for (AssistantController* controller : {static_cast<AssistantController*>(panel.get()),
                                            static_cast<AssistantController*>(window.get())}) {
        for (const auto& [text, shown] : texts) {
            SCOPED_TRACE(text);
            // From a receiving thread, as API calls it.
            std::thread([&, text = text] { controller->updateRequestText(text); }).join();
            ASSERT_TRUE(bed.waitFor(
                [&] { return controller->spokenTextLabel->text() == QString::fromUtf8(shown); }));
        }
    }
    EXPECT_EQ(panel->labelColor(), QColor(Qt::white));
    EXPECT_EQ(window->labelColor(), QColor(Qt::black));
    EXPECT_EQ(logLines("Request text: élan vital"), 2u);
}

// The panel keeps one client: each turn carries the state of the one before and
// the access token stored when it begins, so a refresh in between reaches it.
TEST_F(AssistantControllersTest, PanelTurnsShareOneClientWithTheTokenOfTheirTime) {
    showPanel();
    panel->startListening();
    const auto client = panel->api();
    ASSERT_TRUE(speakUntilStopped());
    ASSERT_TRUE(bed.waitFor([&] { return panel->changes().size() >= 4; }));
    EXPECT_EQ(panel->changes(), (std::vector<test::Controls>{panelRow::listening, panelRow::idle,
                                                             panelRow::speaking, panelRow::idle}));
    EXPECT_EQ(panel->spokenTextLabel->text(), "\"What time is it\"");

    bed.secrets->set("auth_token", "refreshed-token");
    panel->startListening();
    ASSERT_TRUE(bed.waitFor([&] { return controlsOf(*panel) == panelRow::listening; }));
    EXPECT_EQ(panel->spokenTextLabel->text(), "") << "the panel's label empties as it listens";
    ASSERT_TRUE(speakUntilStopped());
    ASSERT_TRUE(bed.waitFor([&] { return bed.count(1, "replied") == 1; }));
    EXPECT_EQ(panel->api(), client);
    EXPECT_EQ(bed.authorizations(),
              (std::vector<std::string>{"Bearer test-token", "Bearer refreshed-token"}));
    const std::string config = bed.calls()[1].front();
    EXPECT_EQ(config.substr(config.find(" state=")), " state=\"fake-state-1\"");
}

// Both controllers tap the one engine; only the one whose turn listens sends what
// it captures, while both report the engine running.
TEST_F(AssistantControllersTest, OnlyTheControllerWhoseTurnListensSendsAudio) {
    showWindow();
    showPanel();
    window->startListening();
    EXPECT_TRUE(panel->isListening());
    ASSERT_TRUE(speakUntilStopped());
    ASSERT_TRUE(bed.waitFor([&] { return bed.count(0, "replied") == 1; }));
    EXPECT_EQ(bed.callCount(), 1u);
    EXPECT_FALSE(panel->api()) << "the panel was handed no frame, so it never needed a client";
}

// The window replaces its client at every start while the capture thread hands
// frames to whichever client is current.
TEST_F(AssistantControllersTest, ClientIsReplacedWhileTheCaptureThreadSendsFrames) {
    showWindow();
    window->startListening();
    std::atomic<bool> done{false};
    std::thread capture([&] {
        std::vector<std::int16_t> chunk(4410, 1000);
        while (!done) {
            engine.feed(std::span<const std::int16_t>(chunk));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 20; ++i) {
        window->startListening();
        bed.waitFor([] { return false; }, 10);
    }
    done = true;
    capture.join();
    window->stopListening();
    ASSERT_TRUE(bed.waitFor([&] { return bed.callCount() == 21; }));
    for (std::size_t call = 0; call < 21; ++call) {
        EXPECT_EQ(bed.count(call, "config "), 1u) << "call " << call;
    }
}

TEST_F(AssistantControllersTest, ScreenshotsAtRest) {
    showWindow();
    showPanel();
    bed.waitFor([] { return false; }, 800);
    test::saveScreenshot(test::onDesktop(*panel->view()), "AssistantPanelAtRest");
    test::saveScreenshot(test::onDesktop(*window->window()), "AssistantWindowAtRest");
    const QImage window = test::onDesktop(*this->window->window());
    EXPECT_NE(window.pixelColor(24, 24), QColor(Qt::white)) << "a rounded corner";
    EXPECT_EQ(window.pixelColor(window.width() / 2, 30), QColor(Qt::white));
}

}  // namespace
}  // namespace ondrel
