#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/AppDelegate.h"
#include "app/KSShortCut.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutBinder.h"
#include "platform/gui/ShortcutMonitor.h"
#include "platform/gui/StatusItem.h"
#include "support/FakeAudioEngine.h"
#include "support/FakeClock.h"
#include "support/FakeHttpClient.h"
#include "support/FakeReachability.h"
#include "support/FakeSecretStore.h"
#include "support/gui/FakeWorkspace.h"
#include "support/gui/RecordingAlertPresenter.h"
#include "support/gui/WaitFor.h"

namespace ondrel::test {

// An application delegate in this process, in the test desktop's tray, with fakes
// for what the tests must control: the microphones, the network, time, alerts, the
// keyring, the token endpoint and the browser. Settings and the autostart folder
// live in a folder of the test's own.
class AppDelegateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "no tray on the display";
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        // A turn that starts goes nowhere rather than to the real service.
        qputenv("ONDREL_ASSISTANT_ENDPOINT", "127.0.0.1:9");
        makeResourceFolder();
        defaults = std::make_shared<platform::UserDefaults>(dir.filePath("ondrel.ini"));
        platform::UserDefaults::setStandard(defaults);
        reachability->setReachable(true);
    }

    void TearDown() override {
        delegate.reset();
        // The shortcut objects stay alive, following defaults nobody writes any
        // more; the shared binder and monitor are given back clean.
        platform::ShortcutBinder::shared().breakBinding(KSShortCut::kCustomShortcut);
        platform::ShortcutMonitor::shared().unregisterShortcut(KSShortCut::hardcodedShortcut());
        platform::UserDefaults::setStandard(nullptr);
        qunsetenv("ONDREL_ASSISTANT_ENDPOINT");
        qunsetenv("ONDREL_RESOURCE_DIR");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The build's resources with a client file whose token endpoint is the fake
    // HTTP client's to answer.
    void makeResourceFolder() {
        const QDir built(platform::Bundle::main().resourceDirectory());
        const QString folder = dir.filePath("resources");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            ASSERT_TRUE(QFile::link(built.filePath(entry), folder + "/" + entry));
        }
        QFile client(folder + "/google_oauth2.json");
        ASSERT_TRUE(client.open(QIODevice::WriteOnly));
        client.write(R"({"installed": {"client_id": "test-client", "client_secret": "test-secret",
            "auth_uri": "http://127.0.0.1:9/auth", "token_uri": "http://127.0.0.1:9/token",
            "redirect_uris": ["http://localhost"]}})");
        client.close();
        qputenv("ONDREL_RESOURCE_DIR", folder.toUtf8());
    }

    AppDelegate& makeDelegate() {
        delegate = std::make_unique<AppDelegate>(
            engine, [this] { return reachability; }, workspace);
        return *delegate;
    }

    // Both launch steps, as the main loop runs them.
    AppDelegate& launch() {
        makeDelegate();
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Signed in with a token that is good for another hour.
    void signIn() {
        defaults->setBool("logged_in", true);
        defaults->setDate("expires_in", clock->now().addSecs(3600));
        secrets->set("auth_token", "access-1");
        secrets->set("refresh_token", "refresh-1");
    }

    // Waits until the tray has placed the icon for good.
    QRect iconBounds() {
        waitFor([&] {
            return delegate->statusItem().hasButton() &&
                   delegate->statusItem().buttonBounds().height() > 1;
        });
        return delegate->statusItem().buttonBounds();
    }

    // Runs `activation`, which pops a menu up either within the call or from the
    // event loop (a click through the X server). `look` sees the menu while it is
    // up; then it is closed. False when no menu came.
    static bool whileMenuIsUp(const std::function<void()>& activation,
                              const std::function<void(QMenu&)>& look) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu != nullptr && menu->isVisible() && !seen) {
                seen = true;
                look(*menu);
                menu->close();
            }
        });
        poll.start(20);
        activation();
        waitFor([&] { return seen; }, 5000);
        return seen;
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::UserDefaults> defaults;
    FakeClockScope clock;
    FakeSecretStoreScope secrets;
    FakeHttpClientScope http;
    RecordingAlertPresenterScope alerts;
    FakeAudioEngine engine;
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    FakeWorkspace workspace;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace ondrel::test
