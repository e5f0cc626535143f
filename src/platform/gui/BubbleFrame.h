#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/gui/PopupPlacement.h"

namespace ondrel::platform {

// The window of our popups: a rounded card with an arrow that points at what the
// popup belongs to, holding one content widget inset by a padding. It is a
// frameless tool window that takes the keyboard focus when shown.
//
// Under a compositing manager the corners and the arrow are truly translucent. On
// an X server without one, alpha would show as black, so the window is shaped to
// the card instead, and its antialiased edge is drawn over what was on screen
// behind it. Main thread only.
class BubbleFrame final : public QWidget {
    Q_OBJECT
public:
    explicit BubbleFrame(int padding);
    ~BubbleFrame() override;

    // The widget shown inside; the frame reparents it. Passing another detaches the
    // one before, hidden and without a parent, for its owner to keep.
    void setContent(QWidget* content);
    QWidget* content() const { return content_.data(); }

    // Moves the window, sized for its content, onto `edge` of `anchor` (global
    // coordinates) as placePopup() places it on the anchor's screen, and turns the
    // arrow to the anchor. A window larger than the screen is cut down to it rather
    // than pushed off it. The window is not shown here.
    void placeBeside(const QRect& anchor, RectEdge edge);

    // Shows the window in front of others and gives it the keyboard focus.
    void showActive();

    // The last placement given; the arrow's tip in global coordinates follows from it.
    const PopupPlacement& placement() const { return placement_; }
    QPoint arrowTip() const;

    // Whether a compositing manager draws translucent windows on this display.
    static bool compositingManagerRunning();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The size the content asks for: the size it was given (by its interface file or
    // by us), else the size its layout wants.
    QSize contentSize() const;
    // Window size that holds a content of `contentSize` with the popup on `edge` of
    // its anchor (a flip to the opposite edge keeps the size).
    QSize frameSizeFor(const QSize& contentSize, RectEdge edge) const;
    void place(const PopupPlacement& placement);
    QRect bodyRect() const;
    QPainterPath outline() const;
    void layoutContent();
    void updateShape();

    int padding_;
    bool translucent_;
    QPointer<QWidget> content_;
    PopupPlacement placement_;
    // What the screen showed behind the window when it was placed while hidden;
    // only without a compositing manager.
    QPixmap behind_;
};

}  // namespace ondrel::platform
