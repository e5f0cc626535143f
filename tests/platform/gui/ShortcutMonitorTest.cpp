// The global shortcuts against the real X server of the test desktop: grabs on the
// root window, key presses sent through XTEST.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/UserDefaults.h"
#include "platform/gui/HotKeyCenter.h"
#include "platform/gui/ShortcutBinder.h"
#include "platform/gui/ShortcutMonitor.h"
#include "support/LogCapture.h"
#include "support/gui/XKeyboard.h"

namespace ondrel::platform {
namespace {

// Command is pressed as Super and Option as Alt in these tests. The numbers are the Shortcut
// type's own key codes, not X keycodes; x11Keysym() gives the X side of a key.
const Shortcut kSuperF1(122, Shortcut::Command);
const Shortcut kSuperF2(120, Shortcut::Command);
const Shortcut kSuperF3(99, Shortcut::Command);
const Shortcut kCtrlAltK(40, Shortcut::Control | Shortcut::Option);

using test::XKeyboard;

class ShortcutMonitorTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so no body runs without an X11
    // connection.
    void SetUp() override { ASSERT_TRUE(test::XKeyboard::onX11()) << "needs the xcb platform"; }

    // An action that counts its runs and checks where it runs.
    ShortcutMonitor::Action counting(int& count) {
        // The counter is captured by reference while the monitor is shared by the whole process,
        // so each test has to unregister its shortcuts before its counters go out of scope.
        return [&count] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++count;
        };
    }

    ShortcutMonitor& monitor = ShortcutMonitor::shared();
    test::XKeyboard keyboard;
};

TEST_F(ShortcutMonitorTest, EachPressRunsTheActionOnceOnTheMainQueue) {
    int count = 0;
    monitor.registerShortcut(kSuperF1, counting(count));
    ASSERT_TRUE(keyboard.key("super+F1"));
    // A press travels through the X server and its action runs on the main thread, so counts are
    // read after settle() and not straight after key().
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(keyboard.key("super+F1"));
    ASSERT_TRUE(keyboard.key("super+F1"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(count, 3);
    // Other modifiers with the same key are another combination.
    ASSERT_TRUE(keyboard.key("ctrl+super+F1"));
    ASSERT_TRUE(keyboard.key("F1"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(count, 3);
    monitor.unregisterShortcut(kSuperF1);
}

TEST_F(ShortcutMonitorTest, AHeldKeyRunsOnceThoughTheServerRepeatsIt) {
    // The test means something only while the server repeats held keys.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, kSuperF1.x11Keysym());
    ASSERT_NE(keycodes, nullptr);
    // A keysym can sit on several keycodes and the list belongs to the caller, so the first one is
    // copied out before the list is freed.
    const xcb_keycode_t f1 = keycodes[0];
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    xcb_get_keyboard_control_reply_t* control =
        xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->global_auto_repeat, XCB_AUTO_REPEAT_MODE_ON);
    // The repeat settings are a bitmap with one bit per keycode: keycode 67, for example, is bit 3
    // of byte 8.
    EXPECT_TRUE((control->auto_repeats[f1 / 8] >> (f1 % 8)) & 1);
    std::free(control);

    int count = 0;
    monitor.registerShortcut(kSuperF1, counting(count));
    // The server starts repeating after 660 ms and then sends 25 a second.
    ASSERT_TRUE(keyboard.hold("super+F1", "1.2"));
    ASSERT_TRUE(keyboard.settle());
    // A hold of 1.2 s leaves 540 ms after the delay, about 13 repeats at 40 ms each, and none of
    // them may add to the count.
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(keyboard.hold("super+F1", "1.0"));
    ASSERT_TRUE(keyboard.key("super+F1"));
    ASSERT_TRUE(keyboard.settle());
    // The second hold and the single press add one each, so releasing the key makes the shortcut
    // ready again.
    EXPECT_EQ(count, 3);
    monitor.unregisterShortcut(kSuperF1);
}

TEST_F(ShortcutMonitorTest, NumLockAndCapsLockDoNotStopAShortcut) {
    int count = 0;
    monitor.registerShortcut(kSuperF1, counting(count));
    // An X key grab matches the exact modifier state, and both locks count as modifiers, so the
    // shortcut has to be caught under each combination of them. Toggling each lock twice also
    // leaves the keyboard as it was for later tests.
    for (const char* lock : {"Num_Lock", "Caps_Lock", "Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        ASSERT_TRUE(keyboard.key(lock));  // toggles: on, both on, Caps only, none
        const int before = count;
        ASSERT_TRUE(keyboard.key("super+F1"));
        ASSERT_TRUE(keyboard.settle());
        EXPECT_EQ(count, before + 1);
    }
    monitor.unregisterShortcut(kSuperF1);
}

TEST_F(ShortcutMonitorTest, HoldersShareOneHotKeyThatTheLastOneGivesBack) {
    int direct = 0;
    int bound = 0;
    monitor.registerShortcut(kSuperF2, counting(direct));
    // The third argument names a holder. A second holder joins the hot key and does not replace
    // the first one's claim, though its action is the one that runs.
    monitor.registerShortcut(kSuperF2, counting(bound), "binding:test");
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(direct + bound, 1) << "one hot key per shortcut value";
    EXPECT_EQ(bound, 1) << "the last registration acts";

    // Without a name this releases the unnamed holder's claim only, so the hot key and the named
    // holder's action stay in force.
    monitor.unregisterShortcut(kSuperF2);
    EXPECT_TRUE(monitor.isShortcutRegistered(kSuperF2));
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(bound, 2);

    monitor.unregisterShortcut(kSuperF2, "binding:test");
    EXPECT_FALSE(monitor.isShortcutRegistered(kSuperF2));
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(direct + bound, 2);
    // The grab is gone from the server too.
    std::string answer;
    // X gives a key combination to one client at a time, so another client can grab it only after
    // this process has let go.
    auto other = XKeyboard::holdElsewhere(kSuperF2, &answer);
    EXPECT_EQ(answer, "grabbed");
}

TEST_F(ShortcutMonitorTest, ACombinationAnotherProgramHoldsIsOneLogLineAndTheRestWork) {
    std::string answer;
    auto other = XKeyboard::holdElsewhere(kSuperF1, &answer);
    ASSERT_EQ(answer, "grabbed");
    test::LogCapture log;
    int f1 = 0;
    int f2 = 0;
    monitor.registerShortcut(kSuperF1, counting(f1));
    monitor.registerShortcut(kSuperF1, counting(f1), "binding:test");
    monitor.registerShortcut(kSuperF2, counting(f2));
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(f2, 1);
    EXPECT_EQ(f1, 0);
    // Two holders asked for the taken combination, yet the whole log is one line: the failure is
    // reported per shortcut, not per registration.
    EXPECT_EQ(log.text(), "Super+F1 is used by another program\n");
    // A shortcut whose grab was refused is unregistered like any other, once for each holder.
    monitor.unregisterShortcut(kSuperF1);
    monitor.unregisterShortcut(kSuperF1, "binding:test");
    monitor.unregisterShortcut(kSuperF2);
}

TEST_F(ShortcutMonitorTest, TheHotKeyCentreGivesBackOnlyItsOwnHotKeys) {
    HotKeyCenter& center = HotKeyCenter::shared();
    int centre = 0;
    int direct = 0;
    center.registerHotKey(kSuperF3, counting(centre));
    center.registerHotKey(kCtrlAltK, counting(centre));
    // The same combination is now held by the centre and directly. The later, direct registration
    // acts, and it has to survive the centre giving up its own claim.
    monitor.registerShortcut(kCtrlAltK, counting(direct));
    monitor.registerShortcut(kSuperF2, counting(direct));
    ASSERT_TRUE(keyboard.key("super+F3"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(centre, 1);

    center.unregisterAllHotKeys();
    EXPECT_TRUE(center.registeredHotKeys().empty());
    ASSERT_TRUE(keyboard.key("super+F3"));
    ASSERT_TRUE(keyboard.key("ctrl+alt+k"));
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(centre, 1);
    // One run each from Ctrl+Alt+K and Super+F2, which were registered directly; the centre's
    // count stays at 1.
    EXPECT_EQ(direct, 2);
    std::string answer;
    auto other = XKeyboard::holdElsewhere(kSuperF3, &answer);
    EXPECT_EQ(answer, "grabbed");
    monitor.unregisterShortcut(kCtrlAltK);
    monitor.unregisterShortcut(kSuperF2);
}

// --- the binder ---------------------------------------------------------------

class ShortcutBinderTest : public ShortcutMonitorTest {
protected:
    void SetUp() override {
        // The X11 check in the base fixture is not run by itself once SetUp() is overridden.
        ShortcutMonitorTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<UserDefaults>(dir.filePath("ondrel.ini"));
        // The binder follows the standard defaults, so a store in a temporary folder takes their
        // place and each test starts with no saved shortcut.
        UserDefaults::setStandard(defaults);
    }
    void TearDown() override {
        // The binder outlives the test and its action refers to a counter of the test body, so the
        // binding is broken even when the body ended early.
        binder.breakBinding("shortcut");
        UserDefaults::setStandard(nullptr);
    }

    // Being declared first, the folder is removed after the fixture has dropped its own reference
    // to the store.
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults;
    ShortcutBinder& binder = ShortcutBinder::shared();
};

TEST_F(ShortcutBinderTest, TheHotKeyMovesWithTheStoredValueAtOnce) {
    defaults->setData("shortcut", kSuperF1.data());
    int first = 0;
    int second = 0;
    binder.bind("shortcut", counting(first));
    EXPECT_EQ(binder.boundShortcut("shortcut"), kSuperF1);
    ASSERT_TRUE(keyboard.key("super+F1"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(first, 1);

    defaults->setData("shortcut", kCtrlAltK.data());
    // Nothing processes events between the store and this check, so the binder has to move the hot
    // key within setData() itself.
    EXPECT_FALSE(monitor.isShortcutRegistered(kSuperF1));
    ASSERT_TRUE(keyboard.key("super+F1"));
    ASSERT_TRUE(keyboard.key("ctrl+alt+k"));
    ASSERT_TRUE(keyboard.settle());
    // Of the two presses only the new combination counts, which takes the count from 1 to 2.
    EXPECT_EQ(first, 2);

    // Binding again replaces the action: still one per key.
    binder.bind("shortcut", counting(second));
    ASSERT_TRUE(keyboard.key("ctrl+alt+k"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);

    // Cleared (key code -1), then removed with no default left: nothing to grab.
    defaults->setData("shortcut", Shortcut().data());
    EXPECT_FALSE(monitor.isShortcutRegistered(kCtrlAltK));
    defaults->setData("shortcut", kSuperF1.data());
    // The value is set again first, so that removal is tested on a shortcut that was really held.
    defaults->removeObjectForKey("shortcut");
    EXPECT_FALSE(monitor.isShortcutRegistered(kSuperF1));

    defaults->setData("shortcut", kSuperF1.data());
    binder.breakBinding("shortcut");
    EXPECT_FALSE(binder.isBound("shortcut"));
    EXPECT_FALSE(monitor.isShortcutRegistered(kSuperF1));
    // A broken binding no longer follows the store: a new value must not bring a hot key back.
    defaults->setData("shortcut", kCtrlAltK.data());
    EXPECT_FALSE(monitor.isShortcutRegistered(kCtrlAltK));
}

TEST_F(ShortcutBinderTest, AnUnreadableValueIsLoggedOnceCountsAsNoneAndStays) {
    struct Case {
        const char* name;
        QVariant value;
    };
    const Case cases[] = {
        {"not JSON", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 15)},
        {"no modifier flags", QByteArray(R"({"KeyCode":122})")},
        {"text, not data", QStringLiteral("Super+F1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject("shortcut", c.value);
        test::LogCapture log;
        int count = 0;
        binder.bind("shortcut", counting(count));
        // Binding again reads the same unreadable value, which must not add a second log line.
        // Nothing was bound when the value was stored, so the one line comes from these two calls.
        binder.bind("shortcut", counting(count));
        const std::string logged = log.text();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        // rfind() with position 0 matches only at the start of the text. The reason in the
        // brackets differs by case and is left open.
        EXPECT_EQ(logged.rfind("The shortcut stored under \"shortcut\" cannot be read (", 0), 0u)
            << logged;
        EXPECT_TRUE(binder.boundShortcut("shortcut").isEmpty());
        // Reading must not overwrite or clear what it cannot understand, so the stored value is
        // compared with the original, type included.
        EXPECT_EQ(defaults->objectForKey("shortcut"), c.value);
        binder.breakBinding("shortcut");
    }
}

}  // namespace
}  // namespace ondrel::platform
