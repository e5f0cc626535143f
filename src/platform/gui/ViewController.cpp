/*
 * Loads the view on the first view() call and deletes it at the end, unless a parent has taken it
 * over.
 */
#include "platform/gui/ViewController.h"

#include "platform/Log.h"
#include "platform/gui/Application.h"

namespace ondrel::platform {

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
    // A view still without a parent is ours alone.
    if (view_ != nullptr && view_->parent() == nullptr) {
        delete view_.data();
    }
}

QWidget* ViewController::view() {
    if (!loadAttempted_) {
        loadView();
    }
    return view_.data();
}

void ViewController::loadView() {
    // Set before loading, so a failed load is not retried and view() called from bindOutlets() or
    // viewDidLoad() does not load again.
    loadAttempted_ = true;
    Application* application = Application::shared();
    if (application == nullptr) {
        log("Interface file \"" + nibName_ + "\" asked for before the application exists");
        return;
    }
    view_ = application->interfaceLoader().load(nibName_).release();
    bindOutlets();
    viewDidLoad();
}

}  // namespace ondrel::platform
