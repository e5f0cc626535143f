// Start-up of the application delegate and its answers to changes of the sign-in.
#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "app/AppDelegateFixture.h"
#include "app/popOverView.h"
#include "assistant/AssistantViewController.h"
#include "platform/LoginItem.h"
#include "platform/gui/BubbleFrame.h"
#include "platform/gui/Popover.h"
#include "platform/gui/PopoverWindowController.h"
#include "signin/LoginViewController.h"
#include "support/LogCapture.h"
#include "support/gui/Desktop.h"

namespace ondrel::test {
namespace {

const QString kAutostartEntry = QStringLiteral("ondrel");

class AppDelegateLaunchTest : public AppDelegateFixture {
protected:
    // Lines the process has written so far that start with `prefix`.
    std::size_t logged(const std::string& prefix) {
        // Synced first, so that lines still on their way through the capture are counted.
        log.sync();
        return log.countStartingWith(prefix);
    }
    static bool autostartEntryExists() {
        return QFileInfo::exists(platform::LoginItem::entryPath(kAutostartEntry));
    }
    // What a later process reads from the settings file.
    QVariant storedInFile(const QString& key) const {
        // Reads the file through an object of its own, so it shows what was really written, not
        // what defaults holds in memory.
        return platform::UserDefaults(defaults->filePath()).objectForKey(key);
    }

    // Not with the web engine: its processes would hold the capture's pipe open.
    LogCapture log;
};

TEST_F(AppDelegateLaunchTest, FirstLaunchShowsTheSignInViewAndTheHintUnderTheIconForFiveSeconds) {
    // Left behind by an earlier install: with no setting, start at login is off.
    ASSERT_TRUE(platform::LoginItem::setEnabled(kAutostartEntry, true));

    // Not launch(): the two steps run apart here, so that the effects of each can be told from the
    // other's.
    AppDelegate& app = makeDelegate();
    app.applicationWillFinishLaunching();
    EXPECT_EQ(logged("About to check refresh"), 1u);
    // Signed out: the check answers at once, within the call.
    EXPECT_EQ(app.popover().contentViewController(), app.loginViewController());
    EXPECT_FALSE(app.popover().isShown());
    EXPECT_EQ(reachability->startNotifierCalls(), 1);
    EXPECT_FALSE(reachability->reachableOnWWAN());

    app.applicationDidFinishLaunching();
    EXPECT_FALSE(autostartEntryExists());
    // Start at login was switched off above by removing the entry; that must not write a setting
    // the user never made.
    EXPECT_FALSE(storedInFile("RunAtLaunchEnable").isValid());
    // Despite its name the flag is true once a first launch has been made, which keeps the hint
    // away next time.
    EXPECT_EQ(storedInFile("isFirstTime"), QVariant(true));
    EXPECT_FALSE(log.anyLineContains("Not First Time"));
    EXPECT_TRUE(log.anyLineContains("<KSShortCut "));

    platform::PopoverWindowController& hint = app.popOverController();
    ASSERT_TRUE(hint.isShown());
    EXPECT_NE(dynamic_cast<popOverView*>(hint.contentViewController()), nullptr);
    // The tray places the icon a moment after launch; the hint follows it there.
    const QRect icon = iconBounds();
    // bottom() is the icon's last row, so the hint's top edge lies directly below it.
    ASSERT_TRUE(waitFor([&] { return hint.window()->geometry().top() == icon.bottom() + 1; }))
        << "the hint is not under the icon";
    const QPoint tip = hint.window()->arrowTip();
    EXPECT_GE(tip.x(), icon.left());
    EXPECT_LE(tip.x(), icon.right());
    const QRect frame = hint.window()->geometry();
    EXPECT_TRUE(saveScreenshot(
        grabScreen(QRect(frame.left() - 20, 0, 1280 - frame.left() + 20, frame.bottom() + 20)),
        "FirstRunHint"));

    // 4.9 + 0.1 makes the full five seconds: the hint must outlast the first step and be gone
    // after the second.
    clock->advance(4.9);
    EXPECT_TRUE(hint.isShown());
    clock->advance(0.1);
    EXPECT_FALSE(hint.isShown());
    EXPECT_FALSE(app.popover().isShown());
}

TEST_F(AppDelegateLaunchTest, ALaterLaunchSaysNotFirstTimeAndShowsNoHint) {
    defaults->setBool("isFirstTime", true);
    AppDelegate& app = launch();
    EXPECT_EQ(logged("Not First Time"), 1u);
    EXPECT_FALSE(app.popOverController().isShown());
    EXPECT_EQ(app.popOverController().contentViewController(), nullptr);
}

TEST_F(AppDelegateLaunchTest, StartAtLoginFollowsTheStoredSettingAtEveryLaunch) {
    struct Case {
        std::optional<bool> stored;
        bool entryBefore;
        bool entryAfter;
    };
    // Every pairing of no setting, true and false with an entry that is there or not. The entry
    // exists afterwards just for a stored true; the state before makes no difference.
    const Case cases[] = {
        {std::nullopt, false, false}, {std::nullopt, true, false}, {true, false, true},
        {true, true, true},           {false, true, false},        {false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "stored " << (c.stored ? (*c.stored ? "true" : "false") : "nothing")
                     << ", entry before " << c.entryBefore);
        ASSERT_TRUE(platform::LoginItem::setEnabled(kAutostartEntry, c.entryBefore));
        if (c.stored) {
            defaults->setBool("RunAtLaunchEnable", *c.stored);
        } else {
            // All passes share defaults, so the value from an earlier pass has to go.
            defaults->removeObjectForKey("RunAtLaunchEnable");
        }
        defaults->setBool("isFirstTime", true);
        launch();
        EXPECT_EQ(autostartEntryExists(), c.entryAfter);
        // Destroys the delegate before the next pass changes the settings. Without this, launch()
        // would build the new one while the old one still lived.
        delegate.reset();
    }
}

TEST_F(AppDelegateLaunchTest, TheLoadingViewStaysUntilTheCheckReportsAndTheCheckRepeatsEvery600s) {
    signIn();
    defaults->setBool("isFirstTime", true);
    // The token has expired: the check waits for a refresh.
    defaults->setDate("expires_in", clock->now().addSecs(-10));
    AppDelegate& app = launch();
    // One request and no answer yet: the check is held open, so the loading view can be seen.
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests().front().fields.value("grant_type"), "refresh_token");
    platform::ViewController* loading = app.popover().contentViewController();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading, app.loadingViewController());
    EXPECT_EQ(loading->nibName(), "LoadingView");

    ASSERT_TRUE(
        http->answerPending({{}, 200, R"({"access_token": "access-2", "expires_in": 3600})"}));
    // The view need not have changed when answerPending() returns; the wait runs the event loop
    // until it has.
    ASSERT_TRUE(waitFor([&] { return app.popover().contentViewController() != loading; }));
    AssistantViewController* panel = app.assistantViewController();
    EXPECT_EQ(app.popover().contentViewController(), panel);

    // The repeat is due at 600 s: nothing at 599, the second check one second later. The new token
    // lasts 3600 s, so the checks at 600 and 1200 s find 3000 and 2400 s left.
    clock->advance(599);
    EXPECT_EQ(logged("About to check refresh"), 1u);
    clock->advance(1);
    EXPECT_EQ(logged("About to check refresh"), 2u);
    // Still good: the same panel, not a new one.
    EXPECT_EQ(app.popover().contentViewController(), panel);
    EXPECT_EQ(app.assistantViewController(), panel);
    clock->advance(600);
    EXPECT_EQ(logged("About to check refresh"), 3u);
}

TEST_F(AppDelegateLaunchTest, SignOutRemovesTheTokensAndTheirExpiryAndShowsTheSignInView) {
    signIn();
    defaults->setBool("isFirstTime", true);
    AppDelegate& app = launch();
    AssistantViewController* panel = app.assistantViewController();
    EXPECT_EQ(app.popover().contentViewController(), panel);

    // A value that is not a Boolean changes nothing.
    defaults->setString("logged_in", "no");
    // The string "no" is not taken for false, so neither the view nor the two stored tokens may
    // change.
    EXPECT_EQ(app.popover().contentViewController(), panel);
    EXPECT_EQ(secrets->contents().size(), 2);

    // The sign-out is done within this call, which is why the checks follow without a wait.
    defaults->setBool("logged_in", false);
    LoginViewController* signIn = app.loginViewController();
    EXPECT_EQ(app.popover().contentViewController(), signIn);
    EXPECT_TRUE(secrets->contents().isEmpty());
    EXPECT_FALSE(defaults->objectForKey("expires_in").isValid());
    EXPECT_FALSE(storedInFile("expires_in").isValid());

    // Signing in again removes nothing and brings back the same panel.
    secrets->set("auth_token", "access-3");
    defaults->setBool("logged_in", true);
    EXPECT_EQ(app.popover().contentViewController(), panel);
    // Only auth_token was put back, so a count of 1 means that signing in left it alone.
    EXPECT_EQ(secrets->contents().size(), 1);
    defaults->setBool("logged_in", false);
    EXPECT_EQ(app.popover().contentViewController(), signIn);
    // Changes of the sign-in swap the popover's content but do not open it.
    EXPECT_FALSE(app.popover().isShown());
}

}  // namespace
}  // namespace ondrel::test
