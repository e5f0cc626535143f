/*
 * Drives a shortcut field with synthetic and real key input and checks what it displays, what it
 * writes to the defaults and when it stops recording. The fixture puts a temporary settings store
 * in place as the standard one, so a value set there reaches the recorder and a recorded one can
 * be read back through stored(). Most cases send events straight to the widget. The last one
 * presses keys through X11, because only there can a registered global shortcut compete with the
 * recorder for the same combination.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutMonitor.h"
#include "platform/gui/ShortcutRecorder.h"
#include "support/gui/WaitFor.h"
#include "support/gui/XKeyboard.h"

namespace ondrel::platform {
namespace {

const Shortcut kSuperF1(122, Shortcut::Command);
const Shortcut kSuperF2(120, Shortcut::Command);
const Shortcut kCtrlAltK(40, Shortcut::Control | Shortcut::Option);

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The recorder member already exists by now, but it is given its key only after the
        // standard defaults have been replaced, so it reads and writes this temporary store.
        defaults = std::make_shared<UserDefaults>(dir.filePath("ondrel.ini"));
        UserDefaults::setStandard(defaults);
        // Stored before the key is associated, so the first test can see that the recorder picks
        // up a value that was already there.
        defaults->setData("shortcut", kSuperF1.data());
        recorder.setAssociatedUserDefaultsKey("shortcut");
    }
    // Runs before the members are destroyed. The fixture's own shared_ptr keeps the store alive
    // until the recorder, declared after it, has gone.
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    QVariant stored() const { return defaults->objectForKey("shortcut"); }

    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults;
    ShortcutRecorder recorder;
};

TEST_F(ShortcutRecorderTest, ShowsWhatIsStoredAndFollowsIt) {
    EXPECT_EQ(recorder.text(), "Super+F1");
    defaults->setData("shortcut", kCtrlAltK.data());
    EXPECT_EQ(recorder.text(), "Ctrl+Alt+K");
    EXPECT_EQ(recorder.shortcut(), kCtrlAltK);
    // Cut-off JSON stands for a damaged setting: it has to read as no shortcut, not leave the
    // previous Ctrl+Alt+K on show.
    defaults->setData("shortcut", "{\"KeyCode\":");
    EXPECT_EQ(recorder.text(), "None");
    EXPECT_TRUE(recorder.shortcut().isEmpty());
}

TEST_F(ShortcutRecorderTest, AClickRecordsTheNextCombinationTyped) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // An empty optional and an empty Shortcut differ: std::nullopt expects the old value to
        // survive, while Shortcut() expects the cleared value to be written over it.
        std::optional<Shortcut> stores;  // nothing: the stored value stays
        bool stillRecording;
    };
    const Case cases[] = {
        {"Ctrl+Alt+K", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, kCtrlAltK, false},
        {"Super+F2", Qt::Key_F2, Qt::MetaModifier, kSuperF2, false},
        {"a function key alone", Qt::Key_F5, Qt::NoModifier, Shortcut(96, 0), false},
        {"Ctrl+Tab, which would move the focus", Qt::Key_Tab, Qt::ControlModifier,
         Shortcut(48, Shortcut::Control), false},
        {"keypad 7 is not 7", Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier,
         Shortcut(89, Shortcut::Control), false},
        {"Backspace clears", Qt::Key_Backspace, Qt::NoModifier, Shortcut(), false},
        {"Delete clears", Qt::Key_Delete, Qt::NoModifier, Shortcut(), false},
        {"Escape cancels", Qt::Key_Escape, Qt::NoModifier, std::nullopt, false},
        {"a letter alone is refused", Qt::Key_K, Qt::NoModifier, std::nullopt, true},
        {"Shift is not enough", Qt::Key_K, Qt::ShiftModifier, std::nullopt, true},
        {"a modifier alone waits", Qt::Key_Control, Qt::ControlModifier, std::nullopt, true},
        {"a key we do not know", Qt::Key_VolumeUp, Qt::ControlModifier, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting value back, since the previous case may have stored another
        // combination or cleared it.
        defaults->setData("shortcut", kSuperF1.data());
        QTest::mouseClick(&recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder.isRecording());
        EXPECT_EQ(recorder.text(), "Press a shortcut…");
        QTest::keyClick(&recorder, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(recorder.isRecording(), c.stillRecording);
        // For Escape, stores is nullopt and the expected value falls back to Super+F1. For
        // Backspace it holds Shortcut(), so value_or yields the empty shortcut and the stored data
        // must be that of an empty one.
        const Shortcut expected = c.stores.value_or(kSuperF1);
        EXPECT_EQ(stored(), QVariant(expected.data()));
        // While a recording goes on the field shows a prompt or the held modifiers, so the text
        // can be compared with the shortcut only once it has ended.
        if (!c.stillRecording) {
            EXPECT_EQ(recorder.text(), expected.isEmpty() ? "None" : expected.text());
        }
        // A second click ends a recording still running.
        if (recorder.isRecording()) {
            QTest::mouseClick(&recorder, Qt::LeftButton);
        }
        EXPECT_FALSE(recorder.isRecording());
    }
    // Pins the written form of an empty shortcut. The clearing cases above compare against data()
    // itself and would not notice if that form changed.
    EXPECT_EQ(Shortcut().data(), "{\"KeyCode\":-1,\"ModifierFlags\":0}");
}

TEST_F(ShortcutRecorderTest, HeldModifiersShowWhileRecording) {
    QTest::mouseClick(&recorder, Qt::LeftButton);
    // As X reports them: each event carries the modifiers from before it.
    const struct {
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers before;
        const char* shows;
    } steps[] = {
        {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, "Ctrl+…"},
        {QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier, "Ctrl+Alt+…"},
        {QEvent::KeyPress, Qt::Key_Super_L, Qt::ControlModifier | Qt::AltModifier,
         "Ctrl+Alt+Super+…"},
        {QEvent::KeyRelease, Qt::Key_Control,
         Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, "Alt+Super+…"},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier | Qt::MetaModifier, "Super+…"},
        {QEvent::KeyRelease, Qt::Key_Super_L, Qt::MetaModifier, "Press a shortcut…"},
    };
    for (const auto& step : steps) {
        // Built by hand so that the modifiers are exactly the ones from before the event. The
        // recorder has to work the key itself in: pressing Control with no modifiers shows
        // "Ctrl+…", and releasing Control while Ctrl, Alt and Super are reported leaves
        // "Alt+Super+…".
        QKeyEvent event(step.type, step.key, step.before);
        QCoreApplication::sendEvent(&recorder, &event);
        EXPECT_EQ(recorder.text(), step.shows);
    }
    // Letting go of all the modifiers returns to the prompt but does not end the recording; that
    // takes the Escape below, which brings the stored shortcut back.
    EXPECT_TRUE(recorder.isRecording());
    QTest::keyClick(&recorder, Qt::Key_Escape);
    EXPECT_EQ(recorder.text(), "Super+F1");
}

TEST_F(ShortcutRecorderTest, EnabledFollowsItsKeyBothWays) {
    recorder.bindEnabled("enabled");
    EXPECT_FALSE(recorder.isEnabled()) << "an absent Boolean is false";
    defaults->setBool("enabled", true);
    EXPECT_TRUE(recorder.isEnabled());
    QTest::mouseClick(&recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder.isRecording());
    // Changed in the middle of a recording on purpose: the binding has to end the recording as
    // well as disable the widget, and the click that follows must not start another.
    defaults->setBool("enabled", false);
    EXPECT_FALSE(recorder.isEnabled());
    EXPECT_FALSE(recorder.isRecording()) << "disabling cancels the recording";
    QTest::mouseClick(&recorder, Qt::LeftButton);
    EXPECT_FALSE(recorder.isRecording());
    defaults->setBool("enabled", true);
    EXPECT_TRUE(recorder.isEnabled());

    // An empty key ends the binding and leaves the widget in its last state, so it stays enabled
    // although the store turns false on the next line.
    recorder.bindEnabled(QString());
    defaults->setBool("enabled", false);
    EXPECT_TRUE(recorder.isEnabled()) << "the binding has ended";
}

TEST_F(ShortcutRecorderTest, RecordsRealKeysEvenOurOwnGlobalShortcut) {
    ASSERT_TRUE(test::XKeyboard::onX11());
    test::XKeyboard keyboard;
    int presses = 0;
    // Super+F2 is both a live global shortcut and the first combination recorded below, so a press
    // that reached the monitor during recording would show up in presses.
    ShortcutMonitor::shared().registerShortcut(kSuperF2, [&] { ++presses; });
    QWidget window;
    // The window owns this recorder and deletes it. It shares the key with the fixture's recorder,
    // so stored() sees what it writes.
    auto* live = new ShortcutRecorder(&window);
    live->setAssociatedUserDefaultsKey("shortcut");
    (new QVBoxLayout(&window))->addWidget(live);
    window.show();
    // Real key presses go to a window on the display, so it has to be exposed before any are sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* keys;
        Shortcut stores;
    };
    // Shift+1 is recorded as 1, the key, not as the "!" it types.
    const Case cases[] = {{"super+F2", kSuperF2},
                          {"ctrl+shift+1", Shortcut(18, Shortcut::Control | Shortcut::Shift)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QTest::mouseClick(live, Qt::LeftButton);
        ASSERT_TRUE(live->isRecording());
        ASSERT_TRUE(keyboard.key(c.keys));
        // The keys travel through the X server and arrive later, so the end of the recording is
        // waited for before the store is read.
        ASSERT_TRUE(test::waitFor([&] { return !live->isRecording(); }));
        EXPECT_EQ(stored(), QVariant(c.stores.data()));
    }
    // Lets the keyboard events already sent run their course first; otherwise a late call of the
    // handler could be missed by the zero check.
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(presses, 0) << "the recorder had the keyboard";
    // Once recorded, the global shortcut is back.
    ASSERT_TRUE(keyboard.key("super+F2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(presses, 1);
    // The monitor is shared and outlives this test, while the handler refers to the local presses,
    // so the registration is taken back here.
    ShortcutMonitor::shared().unregisterShortcut(kSuperF2);
}

}  // namespace
}  // namespace ondrel::platform
