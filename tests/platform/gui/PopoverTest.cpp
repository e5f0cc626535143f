/*
 * Checks the popover that shows a view controller's view in a bubble window next to an anchor
 * rectangle. The content is loaded when the popover is first shown, the window outlives a close,
 * and a replaced view goes back to its controller. Focus and key presses go through the real
 * desktop and take effect with a delay, so the tests wait for the active window to change before
 * they rely on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/gui/BubbleFrame.h"
#include "platform/gui/Popover.h"
#include "platform/gui/TrayFixture.h"
#include "platform/gui/ViewController.h"
#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

class PopoverTest : public TrayFixture {
protected:
    bool isActive() const { return QApplication::activeWindow() == popover.window(); }

    // Members are destroyed in reverse order, so the popover goes first, while the controllers it
    // may still point to are alive.
    ViewController panel{"TestPanel"};
    ViewController loading{"TestPanelSmall"};
    Popover popover;
};

TEST_F(PopoverTest, HangsBelowTheStatusItemWithItsContentAndClosesByPerformClose) {
    StatusItem item;
    const QRect bounds = embed(item, statusIcon);
    ASSERT_GT(bounds.height(), 1);
    popover.setContentViewController(&panel);
    EXPECT_FALSE(popover.isShown());
    EXPECT_FALSE(panel.isViewLoaded()) << "a hidden popover loaded its content";

    popover.showRelativeToRect(bounds, RectEdge::minY);
    EXPECT_TRUE(popover.isShown());
    EXPECT_TRUE(panel.isViewLoaded());
    QWidget* window = popover.window();
    const QRect frame = window->geometry();
    // QRect::bottom() is top + height - 1, so the first row below the icon is bottom() + 1: an
    // icon of height 28 at y 0 has its bottom at 27 and the frame starts at 28.
    EXPECT_EQ(frame.top(), bounds.bottom() + 1);
    EXPECT_TRUE(window->screen()->availableGeometry().contains(frame));
    const auto* bubble = static_cast<BubbleFrame*>(window);
    EXPECT_GE(bubble->arrowTip().x(), bounds.left());
    EXPECT_LE(bubble->arrowTip().x(), bounds.right());
    ASSERT_NE(panel.view(), nullptr);
    EXPECT_EQ(panel.view()->parentWidget(), window);
    EXPECT_TRUE(panel.view()->isVisible());
    // The view's geometry is relative to its window, so it is shifted by the frame's origin before
    // the two are compared.
    EXPECT_TRUE(frame.contains(panel.view()->geometry().translated(frame.topLeft())));
    ASSERT_TRUE(test::waitFor([&] { return isActive(); })) << "the popover takes the focus";

    // The condition never holds, so this waits out its time limit and gives the bubble time to be
    // painted before the screenshot.
    test::waitFor([] { return false; }, 200);
    const QRect screen = window->screen()->geometry();
    // Reaches from 30 pixels left of the bubble to the screen's last column. With the frame at 980
    // and the screen's right at 1279, the width is 1279 - 980 + 31 = 330, covering 950 to 1279.
    const QRect around(frame.left() - 30, 0, screen.right() - frame.left() + 31,
                       frame.bottom() + 30);
    EXPECT_TRUE(test::saveScreenshot(test::grabScreen(around), "PopoverUnderStatusItem"));

    popover.performClose(nullptr);
    EXPECT_FALSE(popover.isShown());
    EXPECT_FALSE(window->isVisible());
    // Closing a popover that is already closed has to be harmless.
    popover.performClose(nullptr);
    EXPECT_FALSE(popover.isShown());
}

TEST_F(PopoverTest, ContentIsReplacedWhileShownAndWhileHiddenWithoutShowingOrClosing) {
    const QRect icon(1200, 0, 28, 28);
    popover.setContentViewController(&loading);
    popover.showRelativeToRect(icon, RectEdge::minY);
    const QRect before = popover.window()->geometry();

    popover.setContentViewController(&panel);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.contentViewController(), &panel);
    EXPECT_EQ(panel.view()->parentWidget(), popover.window());
    EXPECT_TRUE(panel.view()->isVisible());
    // The one replaced goes back to its controller, which still has it.
    ASSERT_NE(loading.view(), nullptr);
    EXPECT_EQ(loading.view()->parentWidget(), nullptr);
    EXPECT_FALSE(loading.view()->isVisible());
    // The window takes the new content's size and stays under the same rect.
    const QRect after = popover.window()->geometry();
    EXPECT_GT(after.height(), before.height());
    EXPECT_EQ(after.top(), icon.bottom() + 1);

    popover.performClose(nullptr);
    popover.setContentViewController(&loading);
    EXPECT_FALSE(popover.isShown());
    EXPECT_FALSE(popover.window()->isVisible());
    popover.showRelativeToRect(icon, RectEdge::minY);
    EXPECT_EQ(loading.view()->parentWidget(), popover.window());
    EXPECT_TRUE(loading.view()->isVisible());
    EXPECT_FALSE(panel.view()->isVisible());
    // The first content under the same rect gives the first frame again, so nothing of the larger
    // panel's size is left in the window.
    EXPECT_EQ(popover.window()->geometry(), before);

    // Taking the content away hands the view back but does not close the popover.
    popover.setContentViewController(nullptr);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(loading.view()->parentWidget(), nullptr);
}

TEST_F(PopoverTest, EscapeClosesItAndOtherWindowsTakingTheFocusDoNot) {
    popover.setContentViewController(&panel);
    popover.showRelativeToRect({1200, 0, 28, 28}, RectEdge::minY);
    ASSERT_TRUE(test::waitFor([&] { return isActive(); }));

    QWidget other;
    other.setGeometry(100, 300, 200, 100);
    other.show();
    ASSERT_TRUE(test::focusWindow(other));
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &other; }));
    // After a window of this program, another program takes the focus, which Qt reports as having
    // no active window. Neither change may close the popover.
    ASSERT_TRUE(test::focusAnotherProgram());
    ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }));
    EXPECT_TRUE(popover.isShown());

    // Key presses go to the focused window, so the popover has to be active again before Escape is
    // sent.
    ASSERT_TRUE(test::focusWindow(*popover.window()));
    ASSERT_TRUE(test::waitFor([&] { return isActive(); }));
    ASSERT_TRUE(test::pressKeys({"Escape"}));
    EXPECT_TRUE(test::waitFor([&] { return !popover.isShown(); }));
}

TEST_F(PopoverTest, AnIconAtTheBottomOfTheScreenGetsThePopoverAbove) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The icon's last row is the screen's last: with bottom at 799 it starts at 772 and ends at
    // 772 + 28 - 1 = 799. That leaves no row below it, and the popover must end at 771.
    const QRect icon(screen.right() - 40, screen.bottom() - 27, 28, 28);
    popover.setContentViewController(&panel);
    popover.showRelativeToRect(icon, RectEdge::minY);
    const QRect frame = popover.window()->geometry();
    EXPECT_EQ(frame.bottom(), icon.top() - 1);
    EXPECT_TRUE(screen.contains(frame));
    const auto* bubble = static_cast<BubbleFrame*>(popover.window());
    EXPECT_EQ(bubble->placement().edge, RectEdge::maxY);
    EXPECT_EQ(bubble->arrowTip().y(), frame.bottom());
}

}  // namespace
}  // namespace ondrel::platform
