#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/gui/InterfaceLoader.h"

namespace ondrel::platform {

// Owns one window made from an interface file. The window is loaded when it is first
// asked for (window() or showWindow()); then bindOutlets() and windowDidLoad() run
// once, in that order. A file that does not load leaves the controller without a
// window, and every operation copes with that. Main thread only.
class WindowController {
public:
    explicit WindowController(std::string windowNibName);
    virtual ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    // The loaded window, loading it now if needed; nullptr when the file did not load.
    QWidget* window();
    bool isWindowLoaded() const { return loadAttempted_; }
    const std::string& windowNibName() const { return windowNibName_; }

    // Loads the window if needed, shows it, raises it and gives it the focus.
    virtual void showWindow(QObject* sender = nullptr);
    // Hides the window; the controller keeps it for the next showWindow().
    virtual void close();

    // Shows, raises and activates a window.
    static void makeKeyAndOrderFront(QWidget& window);

protected:
    // Binds the outlets with bindOutlet() below; runs once, before windowDidLoad().
    virtual void bindOutlets() {}
    virtual void windowDidLoad() {}
    // Deletes the window and what it holds; window() gives nullptr from then on.
    void unloadWindow() { window_.reset(); }

    template <typename T>
    void bindOutlet(QPointer<T>& outlet, const char* name) {
        InterfaceLoader::bindOutlet(window_.get(), outlet, name, windowNibName_);
    }

private:
    void loadWindow();

    std::string windowNibName_;
    std::unique_ptr<QWidget> window_;
    bool loadAttempted_ = false;
};

}  // namespace ondrel::platform
