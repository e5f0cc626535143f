#pragma once

#include <QApplication>
#include <memory>

#include "platform/gui/InterfaceLoader.h"

namespace ondrel::platform {

class ApplicationDelegate;
class Workspace;

// The one GUI application object of the process and its main loop. Window and view
// controllers reach it through shared() for the interface loader and the workspace.
// Made, used and destroyed on the main thread.
class Application {
public:
    // Interface files come from the bundle's resource folder.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The instance alive now, or nullptr before it is made and after it is gone.
    static Application* shared();

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // Tells the delegate that launching finishes and runs the event loop until
    // terminate(). Returns the loop's exit code.
    int run();
    // Tells the delegate that the application ends, then stops the main loop.
    void terminate();

    // Filled with the process's own view classes at start-up, before the first
    // interface file loads.
    InterfaceLoader& interfaceLoader() { return loader_; }

    Workspace& workspace() { return *workspace_; }

    // Called once the web engine has started (made its first page): the rendering
    // switches prepareProcess put into the environment for it have been read, and
    // the programs we start (a browser opened for a link) must not inherit them.
    static void webEngineStarted();

private:
    // The web engine reads these before the QApplication exists.
    static int& prepareProcess(int& argc);

    std::unique_ptr<QApplication> app_;
    InterfaceLoader loader_;
    std::unique_ptr<Workspace> workspace_;
    ApplicationDelegate* delegate_ = nullptr;
};

}  // namespace ondrel::platform
