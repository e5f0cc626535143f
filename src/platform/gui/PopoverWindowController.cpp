/*
 * Presents one view controller's view in a bubble beside a screen rect and decides when that
 * bubble goes away. Presenting hands the view to the frame, places it and activates it; Escape and
 * a focus change to another window both end in closePopover(), which only hides the frame, so the
 * same controller can present again. wasActive_ links the two halves: focus changes that come
 * before the bubble's first activation do not close it.
 */
#include "platform/gui/PopoverWindowController.h"

#include <QGuiApplication>
#include <QShortcut>
#include <QWindow>

#include "platform/gui/BubbleFrame.h"
#include "platform/gui/PopupPlacement.h"
#include "platform/gui/ViewController.h"

namespace ondrel::platform {

namespace {

constexpr int kPadding = 12;

// The arrow points back at the rect, so the bubble hangs on the side opposite to the arrow's
// direction: an arrow pointing left needs the bubble to the right of the rect, maxX.
RectEdge edgeFor(PopoverArrowDirection direction) {
    switch (direction) {
        case PopoverArrowDirection::up:
            return RectEdge::minY;
        case PopoverArrowDirection::down:
            return RectEdge::maxY;
        case PopoverArrowDirection::left:
            return RectEdge::maxX;
        case PopoverArrowDirection::right:
            return RectEdge::minX;
    }
    return RectEdge::minY;
}

}  // namespace

PopoverWindowController::PopoverWindowController(
    std::unique_ptr<ViewController> contentViewController)
    : content_(std::move(contentViewController)), frame_(std::make_unique<BubbleFrame>(kPadding)) {
    frame_->setObjectName("PopoverWindow");
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame_.get());
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { closePopover(); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &PopoverWindowController::focusWindowChanged);
}

PopoverWindowController::~PopoverWindowController() {
    // The frame would delete the view with itself; the controller deletes it instead.
    frame_->setContent(nullptr);
}

void PopoverWindowController::presentPopoverFromRect(const QRect& rect,
                                                     PopoverArrowDirection direction) {
    frame_->setContent(content_ != nullptr ? content_->view() : nullptr);
    frame_->placeBeside(rect, edgeFor(direction));
    // Cleared only for a bubble that was hidden, and before showActive(), so that a stale true
    // cannot let another window's focus event close the new bubble. One that merely moves keeps
    // its state.
    if (!frame_->isVisible()) {
        wasActive_ = false;
    }
    frame_->showActive();
}

void PopoverWindowController::closePopover(QObject* /*sender*/) {
    if (frame_->isVisible()) {
        frame_->hide();
    }
}

bool PopoverWindowController::isShown() const {
    return frame_->isVisible();
}

void PopoverWindowController::focusWindowChanged() {
    if (!frame_->isVisible()) {
        return;
    }
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus != nullptr && focus == frame_->windowHandle()) {
        wasActive_ = true;
    } else if (focus != nullptr && wasActive_) {
        // Another of our windows took over. No focus window at all means the focus
        // left the application, which leaves the hint where it is.
        closePopover();
    }
}

}  // namespace ondrel::platform
