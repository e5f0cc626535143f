/*
 * Checks the controller that presents a hint in a bubble window under the tray icon and owns the
 * view controller it shows. The hint closes on Escape, on request, and when another window of the
 * same program becomes active, but stays when the whole application goes inactive. The fixture
 * builds a new hint for each test, and present() returns once the hint is active, which the key
 * and focus checks depend on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "platform/gui/BubbleFrame.h"
#include "platform/gui/PopoverWindowController.h"
#include "platform/gui/TrayFixture.h"
#include "platform/gui/ViewController.h"
#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

class HintTest : public TrayFixture {
protected:
    void SetUp() override {
        // gtest calls just the most derived SetUp(), so the tray fixture's part has to be run from
        // here.
        TrayFixture::SetUp();
        hint =
            std::make_unique<PopoverWindowController>(std::make_unique<ViewController>("TestHint"));
    }

    // Presents the hint under a place like the status item's and waits until it is
    // the active window.
    void present(const QRect& rect = {1200, 0, 28, 28}) {
        hint->presentPopoverFromRect(rect, PopoverArrowDirection::up);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(hint->isShown());
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == hint->window(); }));
    }

    std::unique_ptr<PopoverWindowController> hint;
};

TEST_F(HintTest, HangsBelowTheStatusItemWithItsArrowPointingUpAtTheIcon) {
    StatusItem item;
    const QRect bounds = embed(item, statusIcon);
    ASSERT_GT(bounds.height(), 1);
    present(bounds);

    BubbleFrame* window = hint->window();
    const QRect frame = window->geometry();
    // The direction says where the arrow points and the edge says which side of the anchor the
    // bubble is on, so an arrow pointing up goes with minY, below the icon.
    EXPECT_EQ(window->placement().edge, RectEdge::minY);
    EXPECT_EQ(frame.top(), bounds.bottom() + 1);
    const QPoint tip = window->arrowTip();
    EXPECT_EQ(tip.y(), bounds.bottom() + 1);
    EXPECT_GE(tip.x(), bounds.left());
    EXPECT_LE(tip.x(), bounds.right());
    EXPECT_TRUE(window->screen()->availableGeometry().contains(frame));
    ASSERT_NE(hint->contentViewController()->view(), nullptr);
    EXPECT_EQ(hint->contentViewController()->view()->parentWidget(), window);
    EXPECT_GE(frame.width(), hint->contentViewController()->view()->sizeHint().width());

    // Waits out the whole limit, as the condition is never true, so that the bubble is painted
    // before it is captured.
    test::waitFor([] { return false; }, 200);
    const QRect screen = window->screen()->geometry();
    const QRect around(frame.left() - 30, 0, screen.right() - frame.left() + 31,
                       frame.bottom() + 30);
    EXPECT_TRUE(test::saveScreenshot(test::grabScreen(around), "HintUnderStatusItem"));
}

TEST_F(HintTest, EscapeClosesIt) {
    present();
    ASSERT_TRUE(test::pressKeys({"Escape"}));
    EXPECT_TRUE(test::waitFor([&] { return !hint->isShown(); }));
}

TEST_F(HintTest, ClosesWhenAnotherOfOurWindowsBecomesActiveButNotWhenTheApplicationDoes) {
    present();
    ASSERT_TRUE(test::focusAnotherProgram());
    ASSERT_TRUE(test::waitFor([] { return QApplication::activeWindow() == nullptr; }));
    EXPECT_TRUE(hint->isShown()) << "the application going inactive closed the hint";

    // Back to the hint, then away to a window of ours.
    ASSERT_TRUE(test::focusWindow(*hint->window()));
    // The hint has to be active again first; otherwise the next step would be a change from no
    // active window and not from the hint to another window.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == hint->window(); }));
    QWidget other;
    other.setGeometry(100, 300, 200, 100);
    other.show();
    ASSERT_TRUE(test::focusWindow(other));
    EXPECT_TRUE(test::waitFor([&] { return !hint->isShown(); }));
}

TEST_F(HintTest, CloseClosesOnceAndAgainDoesNothing) {
    // Closing a hint that was never presented must do nothing.
    hint->closePopover();
    EXPECT_FALSE(hint->isShown());
    present();
    hint->closePopover();
    EXPECT_FALSE(hint->isShown());
    EXPECT_FALSE(hint->window()->isVisible());
    // The form that takes an argument is just as harmless on a closed hint.
    hint->closePopover(nullptr);
    EXPECT_FALSE(hint->isShown());
    // Presented again, it comes back whole.
    hint->presentPopoverFromRect({1200, 0, 28, 28}, PopoverArrowDirection::up);
    EXPECT_TRUE(hint->isShown());
    EXPECT_TRUE(hint->contentViewController()->view()->isVisible());
}

TEST_F(HintTest, WithoutContentItIsAnEmptyBubble) {
    PopoverWindowController empty;
    empty.presentPopoverFromRect({600, 0, 28, 28}, PopoverArrowDirection::up);
    EXPECT_TRUE(empty.isShown());
    // The bubble works without a content controller, so code reading content() has to allow for
    // null.
    EXPECT_EQ(empty.window()->content(), nullptr);
    empty.closePopover();
    EXPECT_FALSE(empty.isShown());
}

}  // namespace
}  // namespace ondrel::platform
