/*
 * Checks that both forms of popUpContextMenu() open the menu at a point of the view and block
 * until it closes. As the call does not return while the menu is up, a timer firing in the
 * meantime records the menu's position and presses Escape.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/gui/Menu.h"
#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

TEST(Menu, ContextMenuPopsUpAtTheGivenPlaceOverTheViewAndReturnsWhenItCloses) {
    QWidget view;
    view.setGeometry(300, 200, 240, 160);
    view.show();
    ASSERT_TRUE(test::waitFor([&] { return view.isVisible(); }));

    const QPoint inView(40, 30);
    // With the view placed where setGeometry() asks, this is (340, 230).
    const QPoint global = view.mapToGlobal(inView);
    const QMouseEvent press(QEvent::MouseButtonPress, QPointF(inView), QPointF(global),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    struct Case {
        const char* name;
        std::function<void(QMenu&)> popUp;
    };
    const Case cases[] = {
        {"position in the view", [&](QMenu& m) { Menu::popUpContextMenu(&m, inView, &view); }},
        {"mouse event", [&](QMenu& m) { Menu::popUpContextMenu(&m, press, &view); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        menu.addAction("Preferences…");
        menu.addAction("Quit");
        QPoint shownAt;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // A null shownAt means the menu has not been seen yet, so Escape is sent once per
            // menu.
            if (menu.isVisible() && shownAt.isNull()) {
                shownAt = menu.geometry().topLeft();
                test::pressKeys({"Escape"});
            }
        });
        watch.start(20);
        c.popUp(menu);
        EXPECT_FALSE(menu.isVisible());
        EXPECT_EQ(shownAt, global);
    }

    QMenu never;
    // No timer is left to press Escape, so a menu opened by either call would block the test.
    Menu::popUpContextMenu(nullptr, inView, &view);
    Menu::popUpContextMenu(&never, inView, nullptr);
    EXPECT_FALSE(never.isVisible());
}

}  // namespace
}  // namespace ondrel::platform
