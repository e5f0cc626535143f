/*
 * Puts a panel and a window of the assistant on a real screen and tests their gear menus along two
 * paths. The first test sends a click through the desktop, lets a timer catch the menu while it is
 * up, and compares its place and items with what is expected. The second skips the mouse and
 * triggers the menu actions directly, then checks the windows, the login flag and the termination
 * count they lead to. Both rely on the fixture having the two surfaces visible before a test body
 * runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "AssistantControls.h"
#include "assistant/AssistantTestBed.h"
#include "assistant/AssistantViewClasses.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Application.h"
#include "platform/gui/ApplicationDelegate.h"
#include "support/FakeAudioEngine.h"
#include "support/gui/Desktop.h"

namespace ondrel {
namespace {

using test::AssistantTestBed;

// The gear menus, clicked through the X server as a person clicks them, and what
// their items do.
class AssistantMenusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before the first fixture object exists, and so before the member initialisers
        // below create the controllers.
        registerAssistantViewClasses(platform::Application::shared()->interfaceLoader());
    }

    void SetUp() override {
        bed.host.window = window.get();
        window->showWindow();
        // The two surfaces get separate places because clicks go to screen coordinates, where
        // whatever lies on top receives them.
        window->window()->move(600, 150);
        panel->view()->move(100, 150);
        panel->view()->show();
        ASSERT_TRUE(bed.waitFor([&] {
            return window->window()->isVisible() && panel->view()->isVisible() &&
                   window->gearIcon->isVisible() && panel->gearIcon->isVisible();
        }));
        // The predicate is never true, so this runs the full 300 ms. Qt reports a widget visible
        // once it is shown, which can be before the X server has mapped and placed it.
        bed.waitFor([] { return false; }, 300);
    }

    void TearDown() override {
        window->shutdown();
        panel->shutdown();
    }

    // Clicks the middle of `button` and answers with where the menu that popped up
    // stood, closing it with Escape; a null point when none came.
    QPoint clickAndSeeMenu(QAbstractButton* button, QMenu* menu, const QString& screenshot) {
        const QPoint click = button->mapToGlobal(button->rect().center());
        QPoint shownAt;
        QTimer watch;
        // Polling catches the menu even if opening it blocks in a nested event loop. The null
        // check on `shownAt` makes the screenshot and the Escape happen once; as a QPoint is null
        // at (0, 0), a menu in that very corner would count as not seen.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (menu->isVisible() && shownAt.isNull()) {
                shownAt = menu->geometry().topLeft();
                test::saveScreenshot(test::grabScreen(menu->geometry().united(
                                         button->window()->geometry().adjusted(-8, -8, 8, 8))),
                                     screenshot);
                test::pressKeys({"Escape"});
            }
        });
        watch.start(20);
        EXPECT_TRUE(test::clickAt(click));
        // Waits for the closing too, so that an open popup does not swallow the next click.
        bed.waitFor([&] { return !shownAt.isNull() && !menu->isVisible(); }, 10000);
        EXPECT_EQ(shownAt, click) << "the menu opens at the click";
        return shownAt;
    }

    test::FakeAudioEngine engine;
    // Declared ahead of the controllers, which are created from `engine` and `bed.host`; members
    // are built in this order and destroyed in reverse.
    AssistantTestBed bed{{AssistantTestBed::turn(0)}};
    std::shared_ptr<AssistantWindowController> window =
        AssistantWindowController::create(engine, bed.host);
    std::shared_ptr<AssistantViewController> panel =
        AssistantViewController::create(engine, bed.host);
};

TEST_F(AssistantMenusTest, GearMenusPopUpOverTheirButton) {
    struct Case {
        const char* name;
        QAbstractButton* gear;
        QMenu* menu;
    };
    const Case cases[] = {
        {"panel", panel->gearIcon, panel->gearMenu()},
        {"window", window->gearIcon, window->settingMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.gear);
        ASSERT_TRUE(c.menu);
        QStringList items;
        for (const QAction* action : c.menu->actions()) {
            if (!action->isSeparator()) {
                items << action->text();
            }
        }
        EXPECT_EQ(items, (QStringList{"Preferences…", "Help", "Sign Out", "Quit"}));
        const QPoint at =
            clickAndSeeMenu(c.gear, c.menu, QString("AssistantGearMenu-%1").arg(QString(c.name)));
        // The button's rectangle in screen coordinates, the same system as the menu position.
        const QRect gear(c.gear->mapToGlobal(QPoint(0, 0)), c.gear->size());
        EXPECT_TRUE(gear.contains(at)) << "over the gear button";
    }
}

// The items of both menus reach the controller's own windows, the sign-out and
// the application's end.
TEST_F(AssistantMenusTest, MenuItemsOpenTheControllersOwnWindowsSignOutAndQuit) {
    struct Terminations : platform::ApplicationDelegate {
        int count = 0;
        void applicationWillTerminate() override { ++count; }
    } terminations;
    platform::Application::shared()->setDelegate(&terminations);

    for (AssistantController* controller : {static_cast<AssistantController*>(panel.get()),
                                            static_cast<AssistantController*>(window.get())}) {
        QWidget* root = controller == panel.get() ? panel->view() : window->window();
        const auto item = [&](const char* name) {
            auto* action = root->findChild<QAction*>(name);
            EXPECT_TRUE(action) << name;
            return action;
        };
        item("preferencesItem")->trigger();
        ASSERT_TRUE(controller->settingsWindow->window());
        EXPECT_TRUE(controller->settingsWindow->window()->isVisible());
        controller->settingsWindow->close();

        item("helpItem")->trigger();
        ASSERT_TRUE(controller->helpWindow->window());
        EXPECT_TRUE(controller->helpWindow->window()->isVisible());
        controller->helpWindow->close();

        // Set anew for each controller: the first sign-out leaves the flag false, which would let
        // the second pass without doing anything.
        platform::UserDefaults::standard().setBool("logged_in", true);
        item("signOutItem")->trigger();
        EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("logged_in"));
    }
    EXPECT_NE(panel->settingsWindow.get(), window->settingsWindow.get());
    EXPECT_NE(panel->helpWindow.get(), window->helpWindow.get());

    panel->view()->findChild<QAction*>("quitItem")->trigger();
    window->window()->findChild<QAction*>("quitItem")->trigger();
    // One termination from the panel's menu and one from the window's.
    EXPECT_EQ(terminations.count, 2);
    // `terminations` lives on this function's stack, so the shared application must drop its
    // pointer before the test returns.
    platform::Application::shared()->setDelegate(nullptr);
}

}  // namespace
}  // namespace ondrel
