/*
 * Works out popup geometry from plain rectangles, without touching a window or a screen.
 * placePopup() first settles the side by comparing the room there with the popup's size, then
 * centres the frame on the anchor along that side, clamps it to the available area, and last
 * derives the arrow's offset from the clamped position. cursorAnchor() makes an anchor for it out
 * of a cursor position.
 */
#include "platform/gui/PopupPlacement.h"

#include <algorithm>

namespace ondrel::platform {

namespace {

bool isVertical(RectEdge edge) {
    return edge == RectEdge::minY || edge == RectEdge::maxY;
}

RectEdge opposite(RectEdge edge) {
    switch (edge) {
        case RectEdge::minX:
            return RectEdge::maxX;
        case RectEdge::maxX:
            return RectEdge::minX;
        case RectEdge::minY:
            return RectEdge::maxY;
        case RectEdge::maxY:
            return RectEdge::minY;
    }
    return edge;
}

// Room between the anchor and the available area's border on that side.
int roomOn(RectEdge edge, const QRect& anchor, const QRect& available) {
    // QRect's bottom() and right() are the last pixels inside, so each difference is the exact
    // count of free pixels: with the anchor's bottom at 23 and the area's at 1079, rows 24 to 1079
    // are free, 1056 of them.
    switch (edge) {
        case RectEdge::minY:
            return available.bottom() - anchor.bottom();
        case RectEdge::maxY:
            return anchor.top() - available.top();
        case RectEdge::minX:
            return anchor.left() - available.left();
        case RectEdge::maxX:
            return available.right() - anchor.right();
    }
    return 0;
}

// Centres `length` on `centre` and keeps it within [low, high] (inclusive ends);
// a length longer than the range starts at `low`.
int centredStart(int centre, int length, int low, int high) {
    const int start = centre - length / 2;
    // The + 1 comes from the inclusive end: length 30 in [0, 99] may start at 70 at the latest.
    // max() is applied last so that `low` wins when the length does not fit.
    return std::max(low, std::min(start, high - length + 1));
}

}  // namespace

PopupPlacement placePopup(const QRect& anchor, const QSize& size, RectEdge preferred,
                          const QRect& available, int arrowInset) {
    const int needed = isVertical(preferred) ? size.height() : size.width();
    RectEdge edge = preferred;
    if (roomOn(preferred, anchor, available) < needed) {
        const RectEdge other = opposite(preferred);
        const int otherRoom = roomOn(other, anchor, available);
        // When neither side fits, the popup flips only for strictly more room; a tie stays on the
        // preferred side.
        if (otherRoom >= needed || otherRoom > roomOn(preferred, anchor, available)) {
            edge = other;
        }
    }

    QRect frame(QPoint(), size);
    int arrowOffset = 0;
    if (isVertical(edge)) {
        const int x =
            centredStart(anchor.center().x(), size.width(), available.left(), available.right());
        int y = edge == RectEdge::minY ? anchor.bottom() + 1 : anchor.top() - size.height();
        y = std::max(available.top(), std::min(y, available.bottom() - size.height() + 1));
        frame.moveTopLeft(QPoint(x, y));
        // Measured from the clamped x, so the arrow still points at the anchor after a shift:
        // centre 1900, width 300 and right border 1919 move x from 1750 to 1620, and the arrow
        // goes to 280.
        arrowOffset = anchor.center().x() - x;
        // The half widths keep the lower bound from passing the upper one, which std::clamp
        // requires: width 20 with inset 16 gives 10 and 10 instead of 16 and 4.
        arrowOffset = std::clamp(arrowOffset, std::min(arrowInset, size.width() / 2),
                                 std::max(size.width() - arrowInset, size.width() / 2));
    } else {
        const int y =
            centredStart(anchor.center().y(), size.height(), available.top(), available.bottom());
        int x = edge == RectEdge::maxX ? anchor.right() + 1 : anchor.left() - size.width();
        x = std::max(available.left(), std::min(x, available.right() - size.width() + 1));
        frame.moveTopLeft(QPoint(x, y));
        arrowOffset = anchor.center().y() - y;
        arrowOffset = std::clamp(arrowOffset, std::min(arrowInset, size.height() / 2),
                                 std::max(size.height() - arrowInset, size.height() / 2));
    }
    return {frame, edge, arrowOffset};
}

// `available` must not be empty, since std::clamp needs its lower bound no higher than its upper
// one.
QRect cursorAnchor(const QPoint& cursor, const QRect& available) {
    const int x = std::clamp(cursor.x(), available.left(), available.right());
    const int y = std::clamp(cursor.y(), available.top(), available.bottom());
    return QRect(x, y, 1, 1);
}

}  // namespace ondrel::platform
