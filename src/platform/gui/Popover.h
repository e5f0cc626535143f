#pragma once

#include <QObject>
#include <QRect>
#include <memory>

#include "platform/gui/PopupPlacement.h"

namespace ondrel::platform {

class BubbleFrame;
class ViewController;

// A panel hanging off a rectangle of the screen, usually the status item, with an
// arrow pointing at it. Its content is a view controller's view, which can be
// replaced at any time without the popover showing or closing. A controller set
// while the popover is hidden has its view loaded when the popover next shows.
//
// The popover is application-defined: it stays until performClose() or the Escape
// key closes it. Clicks elsewhere and other windows taking the focus leave it up,
// because the sign-in page and the assistant panel inside it must survive the user
// looking at another window. Main thread only.
class Popover final : public QObject {
    Q_OBJECT
public:
    Popover();
    ~Popover() override;

    // Not owned; the controller must outlive its time here or be replaced first. The
    // popover takes the view as its child while it shows it and gives it back,
    // hidden and without a parent, when it is replaced or the popover goes.
    void setContentViewController(ViewController* controller);
    ViewController* contentViewController() const { return content_; }

    // Shows the popover on `preferredEdge` of `positioningRect` (global coordinates),
    // flipped to the opposite edge when only that one has room, kept on the screen,
    // and gives it the keyboard focus. Shown already, it moves to the new rect.
    void showRelativeToRect(const QRect& positioningRect, RectEdge preferredEdge);
    // Closes the popover; closed already, nothing happens. The sender is not read.
    void performClose(QObject* sender);
    bool isShown() const;

    // The popover's window, for a look at where it is.
    QWidget* window() const;

private:
    void attachContent();
    void reposition();

    std::unique_ptr<BubbleFrame> frame_;
    ViewController* content_ = nullptr;
    QRect positioningRect_;
    RectEdge preferredEdge_ = RectEdge::minY;
};

}  // namespace ondrel::platform
