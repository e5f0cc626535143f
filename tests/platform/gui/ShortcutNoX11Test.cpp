// The global shortcuts where there is no X11 connection: this program runs on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/gui/HotKeyCenter.h"
#include "platform/gui/ShortcutMonitor.h"
#include "support/LogCapture.h"

namespace ondrel::platform {
namespace {

TEST(ShortcutsWithoutX11, RegisteringDoesNothingAndSaysSoOnce) {
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    test::LogCapture log;
    ShortcutMonitor& monitor = ShortcutMonitor::shared();
    const Shortcut superF1(122, Shortcut::Command);
    const Shortcut superF2(120, Shortcut::Command);
    bool ran = false;
    monitor.registerShortcut(superF1, [&] { ran = true; });
    monitor.registerShortcut(superF2, [&] { ran = true; });
    HotKeyCenter::shared().registerHotKey(Shortcut(99, Shortcut::Command), [&] { ran = true; });
    // Kept, so that nothing else has to know whether there is a display.
    EXPECT_TRUE(monitor.isShortcutRegistered(superF1));
    monitor.unregisterShortcut(superF1);
    monitor.unregisterShortcut(superF2);
    HotKeyCenter::shared().unregisterAllHotKeys();
    EXPECT_FALSE(monitor.isShortcutRegistered(superF2));
    EXPECT_EQ(log.text(),
              "Global shortcuts are not available: there is no X11 display connection (a "
              "Wayland session or the offscreen platform)\n");
    EXPECT_EQ(ShortcutMonitor::keyCodeForX11Keycode(67), Shortcut::kNoKeyCode);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ondrel::platform
