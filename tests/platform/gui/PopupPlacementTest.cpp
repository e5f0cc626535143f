/*
 * Checks the arithmetic that places a popup beside an anchor, without making a window.
 * placePopup() centres the popup on the anchor, moves it back inside the available area, takes the
 * opposite side when only that one has room, and returns the side used and the arrow's offset
 * along the popup. cursorAnchor() turns a pointer position into a one-pixel anchor that can be
 * passed on to placePopup(), as the last test does.
 */
#include <gtest/gtest.h>

#include "platform/gui/PopupPlacement.h"

namespace ondrel::platform {

// gtest finds this by argument-dependent lookup, which does not look into the unnamed namespace,
// so it has to stay outside it. The names are indexed by the enum's value and must keep the enum's
// order.
void PrintTo(RectEdge edge, std::ostream* os) {
    static const char* const names[] = {"minX", "minY", "maxX", "maxY"};
    *os << names[static_cast<int>(edge)];
}

namespace {

// A 1280x800 screen with a 28-pixel panel along the top.
const QRect kBelowTopPanel(0, 28, 1280, 772);
const QRect kWholeScreen(0, 0, 1280, 800);
// The least distance between the arrow and a corner of the popup. An icon at the left end has its
// centre at 13, so its arrow is moved to 20.
constexpr int kInset = 20;

TEST(PopupPlacement, HangsOffTheAnchorFlipsWhenOnlyTheOtherSideHasRoomAndStaysOnScreen) {
    struct Case {
        const char* name;
        QRect anchor;
        QSize size;
        RectEdge preferred;
        QRect available;
        QRect frame;
        RectEdge edge;
        int arrowOffset;
    };
    // In the first case the anchor spans 600 to 627, its centre is 613, and the popup starts at
    // 613 - 150 = 463. At the right end the centre is 1253, the popup is held at 1280 - 300 = 980,
    // and the arrow sits at 1253 - 980 = 273. With room on neither side, 300 rows are free above
    // and 472 below, so below wins and the top is clamped to 800 - 600 = 200.
    const Case cases[] = {
        {"icon mid-panel: centred below",
         {600, 0, 28, 28},
         {300, 200},
         RectEdge::minY,
         kWholeScreen,
         {463, 28, 300, 200},
         RectEdge::minY,
         150},
        {"icon at the right end: pushed left, arrow still on the icon",
         {1240, 0, 28, 28},
         {300, 200},
         RectEdge::minY,
         kWholeScreen,
         {980, 28, 300, 200},
         RectEdge::minY,
         273},
        {"icon at the left end: arrow kept off the corner",
         {0, 0, 28, 28},
         {300, 200},
         RectEdge::minY,
         kWholeScreen,
         {0, 28, 300, 200},
         RectEdge::minY,
         kInset},
        {"icon on a bottom panel: flips above",
         {1240, 772, 28, 28},
         {300, 200},
         RectEdge::minY,
         {0, 0, 1280, 772},
         {980, 572, 300, 200},
         RectEdge::maxY,
         273},
        {"above when asked and there is room",
         {600, 400, 28, 28},
         {300, 200},
         RectEdge::maxY,
         kWholeScreen,
         {463, 200, 300, 200},
         RectEdge::maxY,
         150},
        {"room on neither side: the roomier one, clamped",
         {600, 300, 28, 28},
         {300, 600},
         RectEdge::maxY,
         kWholeScreen,
         {463, 200, 300, 600},
         RectEdge::minY,
         150},
        {"left of the anchor",
         {600, 400, 28, 28},
         {200, 100},
         RectEdge::minX,
         kWholeScreen,
         {400, 363, 200, 100},
         RectEdge::minX,
         50},
        {"right of the anchor at the screen's edge: flips left",
         {1250, 400, 28, 28},
         {200, 100},
         RectEdge::maxX,
         kWholeScreen,
         {1050, 363, 200, 100},
         RectEdge::minX,
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PopupPlacement p = placePopup(c.anchor, c.size, c.preferred, c.available, kInset);
        EXPECT_EQ(p.frame, c.frame);
        EXPECT_EQ(p.edge, c.edge);
        EXPECT_EQ(p.arrowOffset, c.arrowOffset);
        EXPECT_TRUE(c.available.contains(p.frame));
    }
}

TEST(PopupPlacement, CursorAnchorIsPulledIntoTheAvailableArea) {
    struct Case {
        const char* name;
        QPoint cursor;
        QRect available;
        QPoint anchor;
    };
    // Points are clamped to the last pixel inside: the area below the top panel ends at 28 + 772 -
    // 1 = 799, so (-5, 900) becomes (0, 799).
    const Case cases[] = {
        {"on a top panel", {640, 10}, kBelowTopPanel, {640, 28}},
        {"top left corner", {0, 0}, kBelowTopPanel, {0, 28}},
        {"top right corner", {1279, 0}, kBelowTopPanel, {1279, 28}},
        {"bottom left corner", {0, 799}, kBelowTopPanel, {0, 799}},
        {"bottom right corner", {1279, 799}, kBelowTopPanel, {1279, 799}},
        {"inside the area", {640, 400}, kBelowTopPanel, {640, 400}},
        {"off the screen", {-5, 900}, kBelowTopPanel, {0, 799}},
        {"on a bottom panel", {1270, 790}, {0, 0, 1280, 772}, {1270, 771}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursorAnchor(c.cursor, c.available), QRect(c.anchor, QSize(1, 1)));
    }
}

TEST(PopupPlacement, PopupBelowACursorAnchorOnATopPanelClearsThePanel) {
    const QRect anchor = cursorAnchor({1250, 5}, kBelowTopPanel);
    const PopupPlacement p = placePopup(anchor, {300, 200}, RectEdge::minY, kBelowTopPanel, kInset);
    // The cursor is pulled down to y 28 and its anchor is one pixel high, so the popup starts at
    // 29. Its left edge is held at 980, and an arrow offset of 270 still points at 1250.
    EXPECT_EQ(p.frame.top(), 29);
    EXPECT_EQ(p.frame.right(), 1279);
    EXPECT_EQ(p.frame.left() + p.arrowOffset, 1250);
}

}  // namespace
}  // namespace ondrel::platform
