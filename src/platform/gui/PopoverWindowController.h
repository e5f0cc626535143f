#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

#include "platform/gui/ViewController.h"

namespace ondrel::platform {

class BubbleFrame;

// Which way the arrow of a presented popover window points, numbered as callers
// that store the value expect. `up` hangs the window below the rect, with the
// arrow pointing up at it.
enum class PopoverArrowDirection { left = 1, right = 2, up = 3, down = 4 };

// A small bubble window presented from a rectangle of the screen, with its arrow
// pointing at it: the first-run hint under the status item. It owns its content.
//
// Once presented it closes through closePopover(), on the Escape key, or when it
// stops being the active window because another window of ours became active. It
// stays when the whole application loses the focus, so a hint shown at start-up
// is not gone before the user has looked at it. Main thread only.
class PopoverWindowController final : public QObject {
    Q_OBJECT
public:
    explicit PopoverWindowController(std::unique_ptr<ViewController> contentViewController = {});
    ~PopoverWindowController() override;

    ViewController* contentViewController() const { return content_.get(); }

    // Shows the bubble beside `rect` (global coordinates) on the side the arrow
    // direction says, flipped when only the opposite side has room, kept on the
    // screen, and makes it the active window. Presented already, it moves.
    void presentPopoverFromRect(const QRect& rect, PopoverArrowDirection direction);
    // Closes the bubble; closed already, nothing happens. The sender is not read.
    void closePopover(QObject* sender = nullptr);
    bool isShown() const;

    // The bubble's window, for a look at where it is and where its arrow points.
    BubbleFrame* window() const { return frame_.get(); }

private:
    void focusWindowChanged();

    std::unique_ptr<ViewController> content_;
    std::unique_ptr<BubbleFrame> frame_;
    // Whether the bubble has been the active window since it was presented: only
    // then can it stop being one.
    bool wasActive_ = false;
};

}  // namespace ondrel::platform
