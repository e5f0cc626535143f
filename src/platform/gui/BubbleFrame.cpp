/*
 * Places, shapes and paints a popup card whose arrow points at an anchor. placeBeside() turns the
 * content's wanted size into a window size and has placePopup() choose the spot; place() stores
 * the answer, and the layout, the mask and the painting all read that stored placement.
 * Translucency is settled once, at construction: without it the window is masked to the outline
 * and painted over a grab of the screen. Content has to be set before placeBeside(), which reads
 * its size.
 */
#include "platform/gui/BubbleFrame.h"

#include <xcb/xcb.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cstdlib>

namespace ondrel::platform {

namespace {

constexpr int kRadius = 10;
constexpr int kArrowLength = 10;
// Half of the arrow's base, so the arrow is 20 pixels wide where it meets the card.
constexpr int kArrowHalfWidth = 10;

// How far the arrow's tip must stay from the frame's ends.
constexpr int kArrowInset = kRadius + kArrowHalfWidth;

bool isVertical(RectEdge edge) {
    return edge == RectEdge::minY || edge == RectEdge::maxY;
}

// A point can lie on no screen, for instance in a gap between monitors of different sizes; the
// primary screen then stands in.
QScreen* screenAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

BubbleFrame::BubbleFrame(int padding)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      padding_(padding),
      translucent_(compositingManagerRunning()) {
    // Qt needs this before the native window exists, so it cannot wait until the popup is shown.
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setAttribute(Qt::WA_QuitOnClose, false);
}

BubbleFrame::~BubbleFrame() {
    // The content belongs to its controller, which outlives this window's use of it.
    setContent(nullptr);
}

void BubbleFrame::setContent(QWidget* content) {
    if (content_ == content) {
        return;
    }
    // content_ is a QPointer, so content that its owner has already deleted reads as null and is
    // not touched.
    if (content_ != nullptr) {
        content_->hide();
        // Without a parent the old content is no longer deleted along with this window.
        content_->setParent(nullptr);
    }
    content_ = content;
    if (content_ != nullptr) {
        // Keeping its size: that is what the next placement reads as the size it asks for.
        content_->setParent(this);
        // setParent() leaves a widget hidden, so the content has to be shown again.
        content_->show();
    }
}

QSize BubbleFrame::contentSize() const {
    if (content_ == nullptr) {
        return {0, 0};
    }
    // Qt sets WA_Resized once a widget is given a size. Before that size() is only Qt's default,
    // so the layout's hint is used instead.
    if (!content_->testAttribute(Qt::WA_Resized)) {
        return content_->sizeHint().expandedTo(content_->minimumSizeHint());
    }
    return content_->size().expandedTo(content_->minimumSize());
}

// The arrow adds its length on one axis only. With a padding of 8, a content of 200x100 needs
// 216x126 on minY or maxY, and 226x116 on minX or maxX.
QSize BubbleFrame::frameSizeFor(const QSize& contentSize, RectEdge edge) const {
    QSize size = contentSize + QSize(2 * padding_, 2 * padding_);
    if (isVertical(edge)) {
        size.rheight() += kArrowLength;
    } else {
        size.rwidth() += kArrowLength;
    }
    return size;
}

void BubbleFrame::placeBeside(const QRect& anchor, RectEdge edge) {
    const QRect available = screenAt(anchor.center())->availableGeometry();
    // If the screen cuts the window down, layoutContent() later squeezes the content into what is
    // left of the body.
    const QSize size = frameSizeFor(contentSize(), edge).boundedTo(available.size());
    place(placePopup(anchor, size, edge, available, kArrowInset));
}

void BubbleFrame::place(const PopupPlacement& placement) {
    placement_ = placement;
    if (!translucent_ && !isVisible()) {
        // Taken while hidden, so the grab shows what is behind us and not ourselves.
        QScreen* screen = screenAt(placement.frame.center());
        // The grab takes coordinates relative to the screen: on a screen that starts at x 1920, a
        // frame at x 2000 is grabbed from x 80.
        const QRect local = placement.frame.translated(-screen->geometry().topLeft());
        behind_ = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    }
    // The geometry comes first, as the two calls after it read the window's size. They are made
    // here as well as in resizeEvent(), because a placement can change the edge or the arrow
    // offset without changing the size.
    setGeometry(placement.frame);
    layoutContent();
    updateShape();
    update();
}

void BubbleFrame::showActive() {
    show();
    raise();
    activateWindow();
}

// The edge is the anchor's side, so the arrow sits on the window's opposite one: minY puts it at
// the top. A 216x126 frame at (100, 50) with offset 108 has its tip at (208, 50) for minY and
// (208, 175) for maxY.
QPoint BubbleFrame::arrowTip() const {
    const QRect f = placement_.frame;
    switch (placement_.edge) {
        case RectEdge::minY:
            return {f.left() + placement_.arrowOffset, f.top()};
        case RectEdge::maxY:
            return {f.left() + placement_.arrowOffset, f.bottom()};
        case RectEdge::minX:
            return {f.right(), f.top() + placement_.arrowOffset};
        case RectEdge::maxX:
            return {f.left(), f.top() + placement_.arrowOffset};
    }
    return f.center();
}

// The window without the arrow's strip, in window coordinates. In a window 126 high the body
// covers rows 10 to 125 for minY and rows 0 to 115 for maxY.
QRect BubbleFrame::bodyRect() const {
    QRect body = rect();
    switch (placement_.edge) {
        case RectEdge::minY:
            body.setTop(kArrowLength);
            break;
        case RectEdge::maxY:
            body.setBottom(body.bottom() - kArrowLength);
            break;
        case RectEdge::minX:
            body.setRight(body.right() - kArrowLength);
            break;
        case RectEdge::maxX:
            body.setLeft(kArrowLength);
            break;
    }
    return body;
}

QPainterPath BubbleFrame::outline() const {
    // Half-pixel insets put the one-pixel border on whole pixels.
    const QRectF body = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(body, kRadius, kRadius);

    // The offset counts whole pixels; the half puts the tip in the middle of its pixel.
    const qreal at = placement_.arrowOffset + 0.5;
    QPolygonF arrow;
    switch (placement_.edge) {
        case RectEdge::minY:
            // The base lies one pixel inside the card so that the two shapes overlap. With offset
            // 108 it runs from x 98.5 to 118.5 at y 11.5, below the card's top at 10.5.
            arrow << QPointF(at - kArrowHalfWidth, body.top() + 1) << QPointF(at, 0.5)
                  << QPointF(at + kArrowHalfWidth, body.top() + 1);
            break;
        case RectEdge::maxY:
            arrow << QPointF(at - kArrowHalfWidth, body.bottom() - 1) << QPointF(at, height() - 0.5)
                  << QPointF(at + kArrowHalfWidth, body.bottom() - 1);
            break;
        case RectEdge::minX:
            arrow << QPointF(body.right() - 1, at - kArrowHalfWidth) << QPointF(width() - 0.5, at)
                  << QPointF(body.right() - 1, at + kArrowHalfWidth);
            break;
        case RectEdge::maxX:
            arrow << QPointF(body.left() + 1, at - kArrowHalfWidth) << QPointF(0.5, at)
                  << QPointF(body.left() + 1, at + kArrowHalfWidth);
            break;
    }
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    pointer.closeSubpath();
    // Uniting the shapes gives a single outline, so no border line crosses the arrow's base.
    return card.united(pointer).simplified();
}

void BubbleFrame::layoutContent() {
    if (content_ != nullptr) {
        content_->setGeometry(bodyRect().adjusted(padding_, padding_, -padding_, -padding_));
    }
}

void BubbleFrame::updateShape() {
    if (translucent_) {
        return;
    }
    // The shape takes in the edge pixels whole; their antialiasing blends with the
    // grabbed background.
    QBitmap shape(size());
    // In a mask, color1 pixels belong to the window and color0 pixels are cut away.
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(QPen(Qt::color1, 1.5));
    painter.setBrush(Qt::color1);
    painter.drawPath(outline());
    painter.end();
    setMask(shape);
}

// Also covers size changes that do not come from place(); the edge and arrow offset stay as last
// stored.
void BubbleFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
    updateShape();
}

void BubbleFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (translucent_) {
        // Source mode replaces the pixels. Under SourceOver, filling with a transparent colour
        // would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (!behind_.isNull()) {
        painter.drawPixmap(0, 0, behind_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlpha(60);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(outline());
}

bool BubbleFrame::compositingManagerRunning() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        // Wayland compositors always composite.
        return true;
    }
    xcb_connection_t* connection = x11->connection();
    // The manager of screen N owns the selection _NET_WM_CM_SN; Qt opens the
    // display's default screen, which is 0 on every desktop we meet.
    static constexpr char kSelection[] = "_NET_WM_CM_S0";
    // The argument 1 asks only for an atom that already exists, so the query does not create the
    // name on the server. The length leaves out the terminating zero.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof kSelection - 1, kSelection), nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    // If the name was never interned, no manager can own the selection.
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool running = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    // xcb replies are freed by the caller; free() accepts the null of a failed request.
    std::free(owner);
    return running;
}

}  // namespace ondrel::platform
