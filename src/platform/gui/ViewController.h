#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/gui/InterfaceLoader.h"

namespace ondrel::platform {

// Owns one view made from an interface file, for a popover or another container to
// show. The view is loaded when it is first asked for; then bindOutlets() and
// viewDidLoad() run once. A container that shows the view may reparent it and then
// owns it. Main thread only.
class ViewController {
public:
    explicit ViewController(std::string nibName);
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The loaded view, loading it now if needed; nullptr when the file did not load.
    QWidget* view();
    bool isViewLoaded() const { return loadAttempted_; }
    const std::string& nibName() const { return nibName_; }

protected:
    virtual void bindOutlets() {}
    virtual void viewDidLoad() {}
    // Deletes the view, wherever it is shown; view() gives nullptr from then on.
    void unloadView() { delete view_.data(); }

    template <typename T>
    void bindOutlet(QPointer<T>& outlet, const char* name) {
        InterfaceLoader::bindOutlet(view_.data(), outlet, name, nibName_);
    }

private:
    void loadView();

    std::string nibName_;
    // A container may reparent the view; it then owns it, and the pointer empties
    // itself when the container deletes it.
    QPointer<QWidget> view_;
    bool loadAttempted_ = false;
};

}  // namespace ondrel::platform
