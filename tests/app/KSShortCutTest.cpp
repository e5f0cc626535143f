// The program's two global shortcuts, pressed on the test desktop's X server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/KSShortCut.h"
#include "app/PreferencesWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutBinder.h"
#include "platform/gui/ShortcutMonitor.h"
#include "platform/gui/ShortcutRecorder.h"
#include "support/LogCapture.h"
#include "support/gui/FakeWorkspace.h"
#include "support/gui/XKeyboard.h"

namespace ondrel {
namespace {

using platform::Shortcut;

// Each test gets its own settings file and its own record of posted notifications, while the
// shortcut binder, the monitor and the notification center are shared by the whole process. Hence
// TearDown has to undo what a test registered there.
class KSShortCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::XKeyboard::onX11()) << "needs the xcb platform";
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<platform::UserDefaults>(dir.filePath("ondrel.ini"));
        // Must come before a KSShortCut is made: initWithView takes no settings argument and works
        // on the standard defaults.
        platform::UserDefaults::setStandard(defaults);
        // Keeps whole notifications, not just a count, so that tests can also look at the name and
        // the object that came with a press.
        observation = platform::NotificationCenter::defaultCenter().addObserver(
            KSShortCut::kShortCutPress,
            [this](const platform::NotificationCenter::Notification& n) { posted.push_back(n); });
    }

    void TearDown() override {
        // The objects of this test stay alive, following defaults nobody writes
        // any more; the shared binder and monitor are given back clean.
        platform::ShortcutBinder::shared().breakBinding(KSShortCut::kCustomShortcut);
        // The two shortcuts are released in different ways: the custom one by its settings key,
        // whatever combination it holds by then, and the fixed one by the combination itself.
        platform::ShortcutMonitor::shared().unregisterShortcut(KSShortCut::hardcodedShortcut());
        platform::UserDefaults::setStandard(nullptr);
    }

    // How many "ShortCutPress" the key presses post, counted once everything they
    // caused has run.
    int posts(std::initializer_list<const char*> presses) {
        // posted grows for the whole test, so only the difference counts. In the first test the
        // sizes go 0, 1, 2 and then 5, and the last call returns 5 - 2 = 3.
        const std::size_t before = posted.size();
        for (const char* keys : presses) {
            EXPECT_TRUE(keyboard.key(keys)) << keys;
        }
        EXPECT_TRUE(keyboard.settle());
        return static_cast<int>(posted.size() - before);
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::UserDefaults> defaults;
    platform::Observation observation;
    std::vector<platform::NotificationCenter::Notification> posted;
    test::XKeyboard keyboard;
    test::FakeWorkspace workspace;
};

TEST_F(KSShortCutTest, FreshDefaultsGiveBothShortcutsOncePerPressAndNobodyKeepsTheObject) {
    // Only a weak pointer is kept, so once this statement ends the test owns nothing; the object
    // can outlive it only if something else holds it.
    std::weak_ptr<KSShortCut> made = KSShortCut::initWithView(nullptr);
    EXPECT_FALSE(made.expired()) << "its actions and observations keep it";
    // The settings file is new, so this checks the values the program falls back on: a default
    // combination in its stored JSON form and both switches on.
    EXPECT_EQ(defaults->dataForKey(KSShortCut::kCustomShortcut),
              QByteArray(R"({"KeyCode":122,"ModifierFlags":1048576})"));
    EXPECT_TRUE(defaults->boolForKey(KSShortCut::kCustomShortcutEnabled));
    EXPECT_TRUE(defaults->boolForKey(KSShortCut::kHardcodedShortcutEnabled));

    EXPECT_EQ(posts({"super+F1"}), 1);
    EXPECT_EQ(posts({"super+F2"}), 1);
    EXPECT_EQ(posts({"super+F1", "super+F2", "super+F1"}), 3);
    for (const auto& notification : posted) {
        EXPECT_EQ(notification.name, "ShortCutPress");
        EXPECT_EQ(notification.object.typeId(), QMetaType::QVariantMap);
        EXPECT_EQ(notification.object.toMap(), (QVariantMap{{"hello", "hello"}}));
    }
    const std::string description = made.lock()->description();
    EXPECT_NE(description.find("Super+F1"), std::string::npos) << description;
    EXPECT_NE(description.find("Super+F2"), std::string::npos) << description;
}

TEST_F(KSShortCutTest, AHeldShortcutPostsOnce) {
    KSShortCut::initWithView(nullptr);
    // Counted by hand because posts() sends complete presses, while this key stays down. X repeats
    // a held key, and the repeats must not post again.
    const std::size_t before = posted.size();
    ASSERT_TRUE(keyboard.hold("super+F1", "1.2"));
    ASSERT_TRUE(keyboard.settle());
    EXPECT_EQ(posted.size() - before, 1u);
}

TEST_F(KSShortCutTest, EachSwitchStopsAndRestoresItsOwnShortcutAtOnce) {
    platform::ShortcutRecorder recorder;
    KSShortCut::initWithView(&recorder);
    EXPECT_TRUE(recorder.isEnabled());
    EXPECT_EQ(recorder.text(), "Super+F1");

    // Writing the setting is all a caller does. The existing object follows the change, so neither
    // it nor the recorder is told separately.
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, false);
    EXPECT_FALSE(recorder.isEnabled());
    EXPECT_EQ(posts({"super+F1"}), 0);
    EXPECT_EQ(posts({"super+F2"}), 1);

    defaults->setBool(KSShortCut::kCustomShortcutEnabled, true);
    EXPECT_TRUE(recorder.isEnabled());
    EXPECT_EQ(posts({"super+F1"}), 1);

    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, false);
    EXPECT_EQ(posts({"super+F2"}), 0);
    EXPECT_EQ(posts({"super+F1"}), 1);
    // The recorder belongs to the custom shortcut alone, so switching the fixed one off must leave
    // it enabled.
    EXPECT_TRUE(recorder.isEnabled());

    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, true);
    EXPECT_EQ(posts({"super+F2"}), 1);
}

TEST_F(KSShortCutTest, WithASecondObjectEachPressStillPostsOnce) {
    KSShortCut::initWithView(nullptr);
    PreferencesWindowController preferences(workspace);
    // Asking for the window loads the interface; until then shortcutView is null. Loading also
    // brings the second object that follows the same settings.
    ASSERT_NE(preferences.window(), nullptr);
    ASSERT_NE(preferences.shortcutView, nullptr);
    EXPECT_EQ(posts({"super+F1"}), 1);
    EXPECT_EQ(posts({"super+F2"}), 1);
    // Both objects follow the switches; still one action each.
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, false);
    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, false);
    EXPECT_EQ(posts({"super+F1", "super+F2"}), 0);
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, true);
    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, true);
    // Two presses with two objects listening must give 2 posts, not 4, also after both switches
    // went off and on again.
    EXPECT_EQ(posts({"super+F1", "super+F2"}), 2);
}

TEST_F(KSShortCutTest, RecordingCtrlAltKMovesTheHotKeyAtOnce) {
    KSShortCut::initWithView(nullptr);
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    platform::ShortcutRecorder* recorder = preferences.shortcutView;
    ASSERT_NE(recorder, nullptr);
    // The click starts recording, and the next complete key combination ends it and is stored.
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->text(), "Ctrl+Alt+K");
    // The same JSON form as the default shortcut. The flags combine two modifier bits: 262144 +
    // 524288 = 786432.
    EXPECT_EQ(defaults->dataForKey(KSShortCut::kCustomShortcut),
              QByteArray(R"({"KeyCode":40,"ModifierFlags":786432})"));

    EXPECT_EQ(posts({"ctrl+alt+k"}), 1);
    // The old combination must be given up when the new one takes over, or both would post.
    EXPECT_EQ(posts({"super+F1"}), 0);
    EXPECT_EQ(posts({"super+F2"}), 1);
}

TEST_F(KSShortCutTest, OneCombinationForBothPostsOnceAndStaysWhileEitherIsOn) {
    // Stored before the object is made, so that its first binding already uses the fixed
    // shortcut's combination and Super+F1 is never bound.
    defaults->setData(KSShortCut::kCustomShortcut, KSShortCut::hardcodedShortcut().data());
    KSShortCut::initWithView(nullptr);
    EXPECT_EQ(posts({"super+F2"}), 1);
    EXPECT_EQ(posts({"super+F1"}), 0);
    // From here the switches go through three states: only custom on, only fixed on, both off.
    // Switching one off must not release the key while the other still uses it, so the count is 1,
    // 1 and then 0.
    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, false);
    EXPECT_EQ(posts({"super+F2"}), 1);
    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, true);
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, false);
    EXPECT_EQ(posts({"super+F2"}), 1);
    defaults->setBool(KSShortCut::kHardcodedShortcutEnabled, false);
    EXPECT_EQ(posts({"super+F2"}), 0);
}

TEST_F(KSShortCutTest, SuperF1HeldByAnotherProgramIsOneLogLineAndSuperF2Works) {
    std::string answer;
    // X lets only one client grab a given key combination, so the other process must have it
    // before initWithView tries. The answer is checked first because without that grab the test
    // would prove nothing.
    auto other = test::XKeyboard::holdElsewhere(KSShortCut::defaultCustomShortcut(), &answer);
    ASSERT_EQ(answer, "grabbed");
    test::LogCapture log;
    KSShortCut::initWithView(nullptr);
    EXPECT_EQ(posts({"super+F2"}), 1);
    PreferencesWindowController preferences(workspace);
    ASSERT_NE(preferences.window(), nullptr);
    EXPECT_EQ(posts({"super+F2"}), 1);
    // Compares the whole log, so the second object, made with the preferences window, must not
    // report the same conflict again.
    EXPECT_EQ(log.text(), "Super+F1 is used by another program\n");
}

TEST_F(KSShortCutTest, AnUndecodableStoredShortcutIsLoggedAndSurvives) {
    // The length is given explicitly: 8 characters and 7 escaped bytes make 15, and the sixteenth
    // is the literal's closing zero. Without a length, QByteArray would stop at the first zero
    // byte.
    const QByteArray archive("bplist00\xd4\x01\x02\x03\x04\x05\x06", 16);
    defaults->setData(KSShortCut::kCustomShortcut, archive);
    test::LogCapture log;
    KSShortCut::initWithView(nullptr);
    // An unreadable value is not replaced by the default combination: the custom shortcut stays
    // unbound while the fixed one works.
    EXPECT_EQ(posts({"super+F1"}), 0);
    EXPECT_EQ(posts({"super+F2"}), 1);
    PreferencesWindowController preferences(workspace);
    ASSERT_NE(preferences.window(), nullptr);
    EXPECT_EQ(preferences.shortcutView->text(), "None");
    const std::string logged = log.text();
    // Two objects have met the bad value by now, yet one line is expected. The check below
    // compares only the start of that line, leaving the reason in the brackets open.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_EQ(logged.rfind("The shortcut stored under \"customShortcut\" cannot be read (", 0), 0u)
        << logged;
    EXPECT_EQ(defaults->dataForKey(KSShortCut::kCustomShortcut), archive);
    // A second reader of the same file shows that the bytes survived on disk too, not only in the
    // settings object in memory.
    platform::UserDefaults reread(defaults->filePath());
    EXPECT_EQ(reread.dataForKey(KSShortCut::kCustomShortcut), archive);
}

}  // namespace
}  // namespace ondrel
