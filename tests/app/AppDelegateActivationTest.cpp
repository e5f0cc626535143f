// Bringing up the assistant: the tray click and the global shortcut, the checks
// before them, the sign-in menu, the spoken command, the network alert and quitting.
#include <QAction>
#include <QApplication>

#include "app/AppDelegateFixture.h"
#include "assistant/AssistantViewController.h"
#include "assistant/AssistantWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/Application.h"
#include "platform/gui/HotKeyCenter.h"
#include "platform/gui/Popover.h"
#include "platform/gui/WindowLevel.h"
#include "platform/speech/SpeechRecognizer.h"
#include "signin/LoginViewController.h"
#include "signin/LoginWindowController.h"
#include "support/SpeechSamples.h"
#include "support/gui/Desktop.h"
#include "support/gui/XKeyboard.h"

namespace ondrel::test {
namespace {

using platform::AlertStyle;

class AppDelegateActivationTest : public AppDelegateFixture {
protected:
    void SetUp() override {
        AppDelegateFixture::SetUp();
        // True means that an earlier launch has been made, so launch() does not put up the
        // first-run hint in these tests.
        defaults->setBool("isFirstTime", true);
    }

    // What a press of either shortcut sends.
    static void pressShortcut() {
        // Posted directly, so no key has to be sent or bound; the sign-in menu test covers the way
        // from the keyboard.
        platform::NotificationCenter::defaultCenter().post(KSShortCut::kShortCutPress,
                                                           QVariantMap{{"hello", "hello"}});
    }
    void click() { delegate->statusIconClickedWithSender(&delegate->statusItem()); }

    // Needs a live assistantWindow(), which is null after quitting. isWindowLoaded() is asked
    // first, so window() is reached only for a loaded window.
    bool windowShown() {
        AssistantWindowController* window = delegate->assistantWindow();
        return window->isWindowLoaded() && window->window() != nullptr &&
               window->window()->isVisible();
    }
};

TEST_F(AppDelegateActivationTest, WithoutAnInputDeviceBothPathsShowOnlyTheCriticalAlert) {
    signIn();
    // Offline too: the device check comes first and ends the activation.
    reachability->setReachable(false);
    AppDelegate& app = launch();
    // Shown while a device is still there, to see later that a refused activation leaves an open
    // popover alone; one that goes through would close it.
    app.showPopoverWithSender({});
    ASSERT_TRUE(app.popover().isShown());
    engine.devices.clear();

    click();
    pressShortcut();
    const auto shown = alerts->shown();
    // One alert for the click and one for the shortcut. A network warning from the shortcut would
    // make a third.
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& alert : shown) {
        EXPECT_EQ(alert.style, AlertStyle::critical);
        EXPECT_EQ(alert.messageText, "Google Assistant");
        EXPECT_EQ(alert.informativeText,
                  "Please attach Audio Input device to start with Google Assistant");
        EXPECT_TRUE(alert.buttonTitles.isEmpty());
    }
    EXPECT_TRUE(app.popover().isShown());
    EXPECT_FALSE(app.assistantWindow()->isWindowLoaded());
    EXPECT_FALSE(app.isAssisViewOpen());
}

TEST_F(AppDelegateActivationTest, OfflineTheShortcutWarnsAndOpensNothingWhileAClickOpensTheWindow) {
    signIn();
    reachability->setReachable(false);
    AppDelegate& app = launch();

    pressShortcut();
    const auto shown = alerts->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].style, AlertStyle::warning);
    EXPECT_EQ(shown[0].messageText, "Google Assistant Alert");
    EXPECT_EQ(shown[0].informativeText,
              "You are not connected to internet, Please connect to use Assistant.");
    EXPECT_EQ(shown[0].buttonTitles, QStringList{"OK"});
    EXPECT_FALSE(app.assistantWindow()->isWindowLoaded());
    EXPECT_FALSE(app.isAssisViewOpen());

    click();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(app.isAssisViewOpen());
    EXPECT_EQ(alerts->shown().size(), 1u);
}

TEST_F(AppDelegateActivationTest,
       SignedInEachActivationTogglesTheWindowAndListeningStartsAFifthOfASecondLater) {
    signIn();
    AppDelegate& app = launch();

    click();
    EXPECT_TRUE(app.isAssisViewOpen());
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(platform::windowLevel(*app.assistantWindow()->window()),
              platform::WindowLevel::maximum);
    // The fake clock moves only when told to, so both sides of the limit can be checked: 0.19 s is
    // too early, and 0.19 + 0.01 makes the 0.2 s after which the engine starts once.
    clock->advance(0.19);
    EXPECT_EQ(engine.starts, 0);
    clock->advance(0.01);
    EXPECT_EQ(engine.starts, 1) << "listening did not start";

    pressShortcut();
    EXPECT_FALSE(app.isAssisViewOpen());
    EXPECT_FALSE(windowShown());

    // The window's close button clears the belief: the next activation opens it.
    pressShortcut();
    ASSERT_TRUE(windowShown());
    app.assistantWindow()->window()->hide();
    app.setIsAssisViewOpen(false);
    click();
    EXPECT_TRUE(windowShown());

    // Closed in a way that leaves the belief: one activation only clears it.
    app.assistantWindow()->close();
    // The flag is still true although the window is gone, so this click takes the closing path and
    // sets it to false. Only the next click finds it false and opens the window.
    click();
    EXPECT_FALSE(app.isAssisViewOpen());
    EXPECT_FALSE(windowShown());
    click();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(AppDelegateActivationTest, SignedOutAClickAndAShortcutPopTheSignInMenuUnderTheIcon) {
    AppDelegate& app = launch();
    // Waits for the tray to settle; a click sent to the centre of an icon not yet in its place
    // would miss it.
    const QRect icon = iconBounds();
    ASSERT_GT(icon.height(), 1);
    ASSERT_NE(app.loginMenu, nullptr);

    XKeyboard keyboard;
    // Both go through the X server, unlike click() and pressShortcut(), so the menu comes up from
    // the event loop while whileMenuIsUp waits. A failed ASSERT in a lambda leaves only that
    // lambda, not the test.
    const std::pair<const char*, std::function<void()>> paths[] = {
        {"click", [&] { ASSERT_TRUE(clickAt(icon.center())); }},
        {"shortcut", [&] { ASSERT_TRUE(keyboard.key("super+F1")); }},
    };
    for (const auto& [name, activate] : paths) {
        SCOPED_TRACE(name);
        bool looked = false;
        EXPECT_TRUE(whileMenuIsUp(activate, [&](QMenu& menu) {
            looked = true;
            EXPECT_EQ(&menu, app.loginMenu.data());
            EXPECT_EQ(app.statusItem().menu(), &menu);
            // QRect::bottom() is the last row inside the rectangle, hence the + 1: an icon with
            // top 0 and height 24 has bottom() 23, and the menu starts at 24.
            EXPECT_EQ(menu.geometry().top(), icon.bottom() + 1);
            const QList<QAction*> items = menu.actions();
            ASSERT_GE(items.size(), 2);
            EXPECT_EQ(items.first()->text(), "Sign In…");
            EXPECT_EQ(items.last()->text(), "Quit Ondrel");
            if (std::string(name) == "click") {
                // Reaches from 20 pixels left of the menu to the right edge of a screen 1280 wide:
                // with the menu at 1000, x is 980 and the width 300.
                EXPECT_TRUE(saveScreenshot(
                    grabScreen({menu.geometry().left() - 20, 0, 1280 - menu.geometry().left() + 20,
                                menu.geometry().bottom() + 20}),
                    "SignInMenu"));
            }
        }));
        EXPECT_TRUE(looked);
        EXPECT_EQ(app.statusItem().menu(), nullptr);
    }
    EXPECT_FALSE(app.isAssisViewOpen());
    EXPECT_FALSE(app.assistantWindow()->isWindowLoaded());
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(AppDelegateActivationTest, SignInFromTheMenuOpensAFreshFloatingSignInWindow) {
    AppDelegate& app = launch();
    LoginWindowController* before = app.loginWindow();
    EXPECT_FALSE(before->isWindowLoaded());
    ASSERT_TRUE(
        whileMenuIsUp([&] { click(); }, [](QMenu& menu) { menu.actions().first()->trigger(); }));
    LoginWindowController* after = app.loginWindow();
    EXPECT_NE(after, before);
    ASSERT_NE(after->window(), nullptr);
    EXPECT_TRUE(after->window()->isVisible());
    EXPECT_EQ(platform::windowLevel(*after->window()), platform::WindowLevel::floating);
}

TEST_F(AppDelegateActivationTest, APopoverShownWhenAnActivationComesStopsListeningAndClosesFirst) {
    signIn();
    AppDelegate& app = launch();
    app.showPopoverWithSender({});
    ASSERT_TRUE(app.popover().isShown());
    AssistantViewController* panel = app.assistantViewController();
    ASSERT_EQ(app.popover().contentViewController(), panel);
    panel->startListening();
    ASSERT_TRUE(panel->isListening());

    click();
    EXPECT_FALSE(app.popover().isShown());
    // The click opens the window too, but that starts the engine only 0.2 s later by the fake
    // clock, which stands still here. A running engine could therefore only be the panel's.
    EXPECT_FALSE(engine.running()) << "the panel was not told to stop listening";
    EXPECT_TRUE(app.isAssisViewOpen());
    EXPECT_TRUE(windowShown());
}

TEST_F(AppDelegateActivationTest, TheSpokenCommandShowsThePopoverAndStartsOnlyAnIdlePanel) {
    // Serves only as the sender: the test calls the delegate's method itself, so no sound is fed
    // and the starts counted below come from the panel.
    std::unique_ptr<platform::SpeechRecognizer> recognizer =
        platform::SpeechRecognizer::create(engine);
    ASSERT_NE(recognizer, nullptr) << "PocketSphinx or its model is missing";
    AppDelegate& app = launch();

    // Signed out: the sign-in view, and nothing listens.
    app.speechRecognizerDidRecognizeCommand(*recognizer, "okay mac");
    EXPECT_TRUE(app.popover().isShown());
    EXPECT_EQ(app.popover().contentViewController(), app.loginViewController());
    EXPECT_EQ(engine.starts, 0);

    app.closePopoverWithSender({});
    signIn();
    app.speechRecognizerDidRecognizeCommand(*recognizer, "okay mac");
    EXPECT_TRUE(app.popover().isShown());
    EXPECT_EQ(app.popover().contentViewController(), app.assistantViewController());
    EXPECT_EQ(engine.starts, 1);
    EXPECT_TRUE(app.assistantViewController()->isListening());

    // Already listening: no second start.
    app.speechRecognizerDidRecognizeCommand(*recognizer, "okay mac");
    EXPECT_EQ(engine.starts, 1);
    EXPECT_TRUE(app.popover().isShown());
}

TEST_F(AppDelegateActivationTest, SetupHotwordListensForOkayMacOnTheEngine) {
    AppDelegate& app = launch();
    app.setupHotword(false);
    EXPECT_EQ(app.speechRecognizer(), nullptr);

    app.setupHotword(true);
    platform::SpeechRecognizer* recognizer = app.speechRecognizer();
    ASSERT_NE(recognizer, nullptr) << "PocketSphinx or its model is missing";
    EXPECT_EQ(recognizer->commands(), std::vector<std::string>{"okay mac"});
    EXPECT_TRUE(recognizer->blocksOtherRecognizers());
    EXPECT_FALSE(recognizer->listensInForegroundOnly());
    EXPECT_EQ(recognizer->delegate(), &app);
    EXPECT_TRUE(recognizer->isListening());
    EXPECT_TRUE(engine.running());

    std::string error;
    std::vector<std::int16_t> speech = fliteSpeech("okay mac", 44100, error);
    ASSERT_FALSE(speech.empty()) << error;
    // Adds 44100 zero samples, one second of silence at this rate, so the recognizer can hear the
    // phrase end.
    speech.resize(speech.size() + 44100, 0);
    // Blocks of 4410 samples are a tenth of a second each, and the last may be shorter: 94100
    // samples make 21 full blocks and one of 1490. Feeding stops as soon as the popover is up.
    for (std::size_t at = 0; at < speech.size() && !app.popover().isShown(); at += 4410) {
        engine.feed(std::span(speech).subspan(at, std::min<std::size_t>(4410, speech.size() - at)));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return app.popover().isShown(); }, 3000)) << "not heard";
    EXPECT_EQ(app.popover().contentViewController(), app.loginViewController());
}

TEST_F(AppDelegateActivationTest, LosingTheNetworkAlertsOncePerChangeAndItsReturnShowsNothing) {
    launch();
    reachability->setReachable(false);
    // Both posts report the same loss, yet each brings its alert: what counts is the notification,
    // not a step from reachable to unreachable.
    reachability->postChange();
    reachability->postChange();
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == 2; }));
    for (const auto& alert : alerts->shown()) {
        EXPECT_EQ(alert.style, AlertStyle::warning);
        EXPECT_EQ(alert.messageText, "Network is not available.");
        EXPECT_EQ(alert.informativeText,
                  "Please check your internet connection and make sure internet connection is "
                  "working properly.");
        EXPECT_TRUE(alert.buttonTitles.isEmpty());
    }
    // A cellular route alone counts as a network here.
    reachability->setReachable(false, true);
    reachability->postChange();
    reachability->setReachable(true);
    reachability->postChange();
    // The condition is never true, so this runs the event loop for the full 200 ms and gives an
    // unwanted alert time to appear; the result does not matter.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(alerts->shown().size(), 2u);
}

TEST_F(AppDelegateActivationTest, QuitFromTheSignInMenuGivesBackTheHotKeysAndEndsTheAudio) {
    AppDelegate& app = launch();
    // Set so that quitting through the shared application reaches this delegate, and taken off
    // below before the fixture destroys it.
    platform::Application::shared()->setDelegate(&app);
    const platform::Shortcut extra(103, platform::Shortcut::Control | platform::Shortcut::Option);
    // A key the delegate did not register itself, so the empty list after quitting shows that
    // every hot key was released, not just its own.
    platform::HotKeyCenter::shared().registerHotKey(extra, [] {});
    ASSERT_FALSE(platform::HotKeyCenter::shared().registeredHotKeys().empty());

    ASSERT_TRUE(
        whileMenuIsUp([&] { click(); }, [](QMenu& menu) { menu.actions().last()->trigger(); }));
    platform::Application::shared()->setDelegate(nullptr);
    EXPECT_TRUE(platform::HotKeyCenter::shared().registeredHotKeys().empty());
    EXPECT_FALSE(engine.start()) << "the engine was not shut down";
    EXPECT_EQ(app.assistantWindow(), nullptr);
    // Presses that still come before the loop ends find nothing to open.
    pressShortcut();
    // The delegate lives until TearDown, so both handlers can still run, but there is no assistant
    // window any more.
    click();
    EXPECT_TRUE(alerts->shown().empty());
}

}  // namespace
}  // namespace ondrel::test
