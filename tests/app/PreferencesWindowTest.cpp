/*
 * Loads the preferences window, clicks through its tabs, check box and links, and checks both what
 * it shows and what it leaves behind. Those traces are the values in the standard defaults, the
 * login entry on disk and the addresses handed to a fake workspace. The fixture sends settings and
 * login entry to a temporary folder, which must happen before a controller loads its window.
 * Several tests use more than one controller on the same defaults to tell what is read once at
 * loading from what is followed live.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "OndrelSettings.h"
#include "app/KSShortCut.h"
#include "app/PreferencesWindowController.h"
#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Image.h"
#include "platform/gui/ShortcutBinder.h"
#include "platform/gui/ShortcutMonitor.h"
#include "support/gui/Desktop.h"
#include "support/gui/FakeWorkspace.h"
#include "support/gui/WaitFor.h"

namespace ondrel {
namespace {

// Spelled out here rather than taken from the program, so a renamed key, which would lose users'
// stored choice, makes these tests fail.
const QString kRunAtLaunchEnable = QStringLiteral("RunAtLaunchEnable");

// A file that cannot be opened reads as empty, so a missing login entry shows up as a mismatch
// with the expected text.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_shared<platform::UserDefaults>(dir.filePath("ondrel.ini"));
        platform::UserDefaults::setStandard(defaults);
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Login entries go below this folder, so the tests neither see nor change those of the
        // user running them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    }
    void TearDown() override {
        // A loaded window registers both global shortcuts with objects shared by the process, so
        // they are released here even though the tests are about the window.
        platform::ShortcutBinder::shared().breakBinding(KSShortCut::kCustomShortcut);
        platform::ShortcutMonitor::shared().unregisterShortcut(KSShortCut::hardcodedShortcut());
        platform::UserDefaults::setStandard(nullptr);
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }

    // The path depends on XDG_CONFIG_HOME, so it is worked out on each call, after SetUp has
    // redirected that folder.
    QString autostartEntry() const {
        return platform::LoginItem::entryPath(QString::fromUtf8(settings::kLoginItemIdentifier));
    }

    // Looks a button up by its object name in the interface file. Asking for the window loads it
    // if needed; an unknown name gives a null pointer.
    QAbstractButton* button(PreferencesWindowController& controller, const char* name) {
        return controller.window()->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    void saveScreenshot(QWidget* window, const QString& name) {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on without its
        // picture.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The condition never holds, so this is a plain pause that lets the window finish drawing
        // before the grab.
        test::waitFor([] { return false; }, 300);
        EXPECT_TRUE(
            test::saveScreenshot(window->screen()->grabWindow(window->winId()).toImage(), name));
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::UserDefaults> defaults;
    QByteArray savedConfigHome;
    test::FakeWorkspace workspace;
};

TEST_F(PreferencesWindowTest, NothingLoadsBeforeTheWindowIsAskedFor) {
    PreferencesWindowController preferences(workspace);
    // isWindowLoaded() is asked instead of window(), which would itself load the interface and
    // spoil the check.
    EXPECT_FALSE(preferences.isWindowLoaded());
    EXPECT_EQ(preferences.shortcutView, nullptr);
    EXPECT_EQ(preferences.runAtLaunchCheckBox, nullptr);
}

TEST_F(PreferencesWindowTest, OpensOnTheGeneralTabWithTheStoredStartAtLogin) {
    // An invalid QVariant stands for a key that was never written. It must show the same as false
    // and still stay distinct from it in the settings afterwards.
    const struct {
        const char* name;
        QVariant stored;
        Qt::CheckState shows;
    } cases[] = {
        {"never stored", QVariant(), Qt::Unchecked},
        {"stored on", true, Qt::Checked},
        {"stored off", false, Qt::Unchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(kRunAtLaunchEnable, c.stored);
        // A new controller for each case, because the check box takes the stored value when its
        // window loads and does not follow later changes.
        PreferencesWindowController preferences(workspace);
        preferences.showWindow();
        ASSERT_NE(preferences.window(), nullptr);
        EXPECT_TRUE(preferences.window()->isVisible());
        EXPECT_TRUE(preferences.generalVIew->isVisible());
        EXPECT_FALSE(preferences.aboutView->isVisible());
        EXPECT_TRUE(button(preferences, "generalTabButton")->isChecked());
        EXPECT_EQ(preferences.runAtLaunchCheckBox->checkState(), c.shows);
        // Showing the stored state stores nothing and writes no entry.
        EXPECT_EQ(defaults->objectForKey(kRunAtLaunchEnable), c.stored);
        EXPECT_FALSE(QFile::exists(autostartEntry()));
        if (!c.stored.isValid()) {
            saveScreenshot(preferences.window(), "PreferencesWindow-General");
        }
    }
}

TEST_F(PreferencesWindowTest, TheCheckBoxStoresStartAtLoginAndAppliesItAtOnce) {
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    QCheckBox* box = preferences.runAtLaunchCheckBox;
    ASSERT_NE(box, nullptr);

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(defaults->objectForKey(kRunAtLaunchEnable), QVariant(true));
    // A second settings object on the same file sees only what has been written out, so a value
    // still held in memory would not pass.
    EXPECT_TRUE(platform::UserDefaults(defaults->filePath()).boolForKey(kRunAtLaunchEnable))
        << "synchronised to the file";
    const QString program = QCoreApplication::applicationDirPath() + "/ondrel";
    // Compared byte for byte, since the desktop session reads this file. The program path passes
    // through execArgument, as an Exec line has quoting rules of its own.
    EXPECT_EQ(readAll(autostartEntry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Ondrel\n"
              "Exec=" +
                  platform::LoginItem::execArgument(program).toUtf8() +
                  "\n"
                  "Icon=ondrel\n"
                  "X-GNOME-Autostart-enabled=true\n");

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    // Switching off stores an explicit false instead of removing the key, while the login entry
    // itself is deleted.
    EXPECT_EQ(defaults->objectForKey(kRunAtLaunchEnable), QVariant(false));
    EXPECT_FALSE(platform::UserDefaults(defaults->filePath()).boolForKey(kRunAtLaunchEnable));
    EXPECT_FALSE(QFile::exists(autostartEntry()));

    // A partly checked box counts as on.
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    // The state was set from code rather than by a click, so the handler is called directly. It
    // must treat anything but unchecked as on.
    preferences.runAtLaunchStateChanged();
    EXPECT_EQ(defaults->objectForKey(kRunAtLaunchEnable), QVariant(true));
    EXPECT_TRUE(QFile::exists(autostartEntry()));
}

TEST_F(PreferencesWindowTest, TheAboutTabShowsTheIconAndTheInfoValuesUnchanged) {
    // A bundle of our own whose values would change if anything were added,
    // trimmed or read as markup.
    QTemporaryDir resources;
    // Must be read before ONDREL_RESOURCE_DIR is set below, since from then on the main bundle is
    // the test's own folder.
    const QString built = platform::Bundle::main().resourceDirectory();
    ASSERT_TRUE(QDir().mkpath(resources.filePath("ui")));
    // The window is built from this file, so the replacement bundle needs a copy, or there would
    // be no labels to look at.
    ASSERT_TRUE(QFile::copy(built + "/ui/PreferencesWindow.ui",
                            resources.filePath("ui/PreferencesWindow.ui")));
    for (const QString& size :
         QDir(built + "/icons/hicolor").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(resources.filePath("icons/hicolor/" + size + "/apps"));
        // The result is not checked, so a size folder without this icon is simply passed over.
        QFile::copy(built + "/icons/hicolor/" + size + "/apps/ondrel.png",
                    resources.filePath("icons/hicolor/" + size + "/apps/ondrel.png"));
    }
    {
        // The enclosing block closes the file, and so writes out its contents, before the bundle
        // reads it.
        QFile info(resources.filePath("Info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        // One value for each kind of change: tags that would turn into bold text, spaces that
        // trimming would remove, and an entity that would be decoded to a bare ampersand.
        info.write(R"({"CFBundleName": "<b>Ondrel</b> & Co",
                       "CFBundleShortVersionString": " 2.0-beta ",
                       "NSHumanReadableCopyright": "© 2026 &amp; later"})");
    }
    qputenv("ONDREL_RESOURCE_DIR", QFile::encodeName(resources.path()));
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    QTest::mouseClick(button(preferences, "aboutTabButton"), Qt::LeftButton);
    EXPECT_TRUE(preferences.aboutView->isVisible());
    EXPECT_FALSE(preferences.generalVIew->isVisible());
    EXPECT_EQ(preferences.appName->text(), "<b>Ondrel</b> & Co");
    EXPECT_EQ(preferences.appVersion->text(), " 2.0-beta ");
    EXPECT_EQ(preferences.appCopyright->text(), "© 2026 &amp; later");
    for (QLabel* label : {preferences.appName.data(), preferences.appVersion.data(),
                          preferences.appCopyright.data()}) {
        // text() returns the string as it was set, even when the label draws it as markup. Only
        // the format shows that the tags appear literally.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    const QImage shown = preferences.appIconImage->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The shown image is measured in device pixels, but pixmap() wants a logical size and a ratio:
    // 256 pixels at ratio 2 are asked for as 128 at ratio 2.
    EXPECT_EQ(shown, platform::Image::named("NSApplicationIcon")
                         .pixmap(shown.size() / shown.devicePixelRatio(), shown.devicePixelRatio())
                         .toImage());
    // Cleared before the next controller is made, so that its window takes its values from the
    // real bundle.
    qunsetenv("ONDREL_RESOURCE_DIR");

    // The real bundle's values, for the picture.
    PreferencesWindowController real(workspace);
    real.showWindow();
    real.AboutTabClick();
    EXPECT_EQ(real.appName->text(), "Ondrel");
    EXPECT_EQ(real.appVersion->text(), QString::fromUtf8(settings::kVersion));
    EXPECT_EQ(real.appCopyright->text(),
              platform::Bundle::main().infoValue("NSHumanReadableCopyright"));
    saveScreenshot(real.window(), "PreferencesWindow-About");
}

TEST_F(PreferencesWindowTest, EachLinkOpensItsOwnPageAndLeavesTheWindowAsItWas) {
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    preferences.AboutTabClick();
    const QRect geometry = preferences.window()->geometry();
    const struct {
        const char* button;
        const char* address;
    } cases[] = {
        {"faqButton", settings::kHelpForumUrl},
        {"fanPageButton", settings::kFanPageUrl},
        {"twitterButton", settings::kSocialPageUrl},
        {"websiteButton", settings::kWebsiteUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each link, so the comparison with a one-element list below proves that this
        // click opened its own page, once, and nothing else.
        workspace.opened.clear();
        workspace.nextAnswer = false;  // a page that cannot be opened changes nothing
        QAbstractButton* link = button(preferences, c.button);
        ASSERT_NE(link, nullptr);
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(workspace.opened, std::vector<QUrl>{QUrl(QString::fromUtf8(c.address))});
        EXPECT_TRUE(preferences.window()->isVisible());
        EXPECT_TRUE(preferences.aboutView->isVisible());
        // Guards against a failed opening that would move or resize the window, for instance by
        // showing a message inside it.
        EXPECT_EQ(preferences.window()->geometry(), geometry);
    }
    EXPECT_FALSE(QFile::exists(autostartEntry()));
}

TEST_F(PreferencesWindowTest, TheRecorderIsDisabledWhileTheCustomShortcutIsOff) {
    // Switched off before the window exists, so the first half tests the state at loading; the
    // later writes test that an open window follows the setting.
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, false);
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    ASSERT_NE(preferences.shortcutView, nullptr);
    EXPECT_FALSE(preferences.shortcutView->isEnabled());
    // A disabled recorder still shows its combination, so the user sees what switching it on would
    // bring back.
    EXPECT_EQ(preferences.shortcutView->text(), "Super+F1");
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, true);
    EXPECT_TRUE(preferences.shortcutView->isEnabled());
    defaults->setBool(KSShortCut::kCustomShortcutEnabled, false);
    EXPECT_FALSE(preferences.shortcutView->isEnabled());
}

TEST_F(PreferencesWindowTest, ShowingAgainKeepsTheChosenTabAndTheCheckBoxAsTheyWere) {
    PreferencesWindowController preferences(workspace);
    preferences.showWindow();
    preferences.AboutTabClick();
    // Closing only hides the window. The controller keeps it with its widgets, which is why the
    // About tab is still chosen later.
    preferences.close();
    EXPECT_FALSE(preferences.window()->isVisible());

    // Another preferences window turns start at login on meanwhile.
    PreferencesWindowController other(workspace);
    other.showWindow();
    QTest::mouseClick(other.runAtLaunchCheckBox, Qt::LeftButton);
    ASSERT_TRUE(defaults->boolForKey(kRunAtLaunchEnable));

    preferences.showWindow();
    EXPECT_TRUE(preferences.aboutView->isVisible());
    EXPECT_FALSE(preferences.generalVIew->isVisible());
    // The stored value is now true, yet this box stays as it was: it is filled in when the window
    // loads, not on each showing. The recorder's enabled state, by contrast, follows the settings
    // live.
    EXPECT_EQ(preferences.runAtLaunchCheckBox->checkState(), Qt::Unchecked);
}

}  // namespace
}  // namespace ondrel
