/*
 * Loads the window on the first request and from then on works with the kept result, which may be
 * null.
 */
#include "platform/gui/WindowController.h"

#include "platform/Log.h"
#include "platform/gui/Application.h"

namespace ondrel::platform {

WindowController::WindowController(std::string windowNibName)
    : windowNibName_(std::move(windowNibName)) {}

WindowController::~WindowController() = default;

QWidget* WindowController::window() {
    if (!loadAttempted_) {
        loadWindow();
    }
    return window_.get();
}

void WindowController::loadWindow() {
    // Set before loading, so a failed attempt is not repeated and a window() call from
    // bindOutlets() or windowDidLoad() does not load again.
    loadAttempted_ = true;
    Application* application = Application::shared();
    if (application == nullptr) {
        log("Interface file \"" + windowNibName_ + "\" asked for before the application exists");
        return;
    }
    window_ = application->interfaceLoader().load(windowNibName_);
    bindOutlets();
    windowDidLoad();
}

void WindowController::showWindow(QObject* /*sender*/) {
    if (QWidget* w = window()) {
        makeKeyAndOrderFront(*w);
    }
}

void WindowController::close() {
    // Tests the pointer instead of calling window(), so closing does not load a window just to
    // hide it.
    if (window_ != nullptr) {
        window_->hide();
    }
}

void WindowController::makeKeyAndOrderFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace ondrel::platform
