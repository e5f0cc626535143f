#include "platform/gui/Popover.h"

#include <QShortcut>

#include "platform/gui/BubbleFrame.h"
#include "platform/gui/ViewController.h"

namespace ondrel::platform {

namespace {
constexpr int kPadding = 6;
}

Popover::Popover() : frame_(std::make_unique<BubbleFrame>(kPadding)) {
    frame_->setObjectName("Popover");
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame_.get());
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { performClose(nullptr); });
}

Popover::~Popover() = default;

void Popover::setContentViewController(ViewController* controller) {
    if (controller == content_) {
        return;
    }
    content_ = controller;
    if (isShown()) {
        attachContent();
        reposition();
    } else {
        // The new view loads when the popover next shows: loading the sign-in page or
        // the assistant panel starts the web engine, which a hidden popover must not.
        frame_->setContent(nullptr);
    }
}

void Popover::attachContent() {
    frame_->setContent(content_ != nullptr ? content_->view() : nullptr);
}

void Popover::showRelativeToRect(const QRect& positioningRect, RectEdge preferredEdge) {
    positioningRect_ = positioningRect;
    preferredEdge_ = preferredEdge;
    // A view the controller loaded anew since it was set (or that a container took
    // away) comes back here.
    if (content_ != nullptr && frame_->content() != content_->view()) {
        attachContent();
    }
    reposition();
    frame_->showActive();
}

void Popover::reposition() {
    frame_->placeBeside(positioningRect_, preferredEdge_);
}

void Popover::performClose(QObject* /*sender*/) {
    if (!isShown()) {
        return;
    }
    frame_->hide();
}

bool Popover::isShown() const {
    return frame_->isVisible();
}

QWidget* Popover::window() const {
    return frame_.get();
}

}  // namespace ondrel::platform
