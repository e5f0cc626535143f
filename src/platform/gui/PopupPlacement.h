#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ondrel::platform {

// The side of an anchor rectangle a popup hangs on, numbered as callers that store
// the value expect. The names keep the convention of a y axis that grows upwards,
// which is how the callers think of a status item: minY is the side towards the
// bottom of the screen, so a popup on the minY edge of a status item on a top panel
// hangs below it.
enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

// Where a popup window goes and where its arrow points, in global coordinates.
struct PopupPlacement {
    QRect frame;
    // The side of the anchor the popup ended up on: the preferred one, or its
    // opposite when only that one has room.
    RectEdge edge = RectEdge::minY;
    // The arrow's tip along the popup's edge that faces the anchor, from the
    // frame's left (minY, maxY) or top (minX, maxX).
    int arrowOffset = 0;
};

// Places a popup of `size` next to `anchor` on `preferred`, centred on the anchor
// along that edge and kept inside `available` (a screen's available geometry).
// When the preferred side lacks room and the opposite side has it, the popup
// flips; when neither has room it takes the roomier side and is clamped. The arrow
// stays at least `arrowInset` from the frame's ends, so it never runs into a
// rounded corner.
PopupPlacement placePopup(const QRect& anchor, const QSize& size, RectEdge preferred,
                          const QRect& available, int arrowInset);

// The anchor for a tray icon whose host tells us nothing of its place: a 1x1 rect
// at the cursor, pulled inside `available`. On a top panel the cursor sits on the
// panel, above the available area, so the anchor lands on the panel's lower edge
// and a popup below it clears the panel.
QRect cursorAnchor(const QPoint& cursor, const QRect& available);

}  // namespace ondrel::platform
