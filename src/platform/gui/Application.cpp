#include "platform/gui/Application.h"

#include <unistd.h>

#include <QTimer>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/gui/ApplicationDelegate.h"
#include "platform/gui/DesktopWorkspace.h"
#include "platform/gui/ShortcutRecorder.h"
#include "platform/gui/WebView.h"

namespace ondrel::platform {

namespace {
Application* sharedInstance = nullptr;
}

int& Application::prepareProcess(int& argc) {
    // The web engine shares GL contexts with the widgets; the attribute only takes
    // effect when it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to start its sandbox as root. Only then do we run it without;
    // the switch must be in the environment before the engine starts.
    if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    return argc;
}

Application::Application(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(prepareProcess(argc), argv)),
      workspace_(std::make_unique<DesktopWorkspace>()) {
    // The tray application has no main window: closing the last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    loader_.registerViewClass("WebView", [](QWidget* parent) { return new WebView(parent); });
    loader_.registerViewClass("ShortcutRecorder",
                              [](QWidget* parent) { return new ShortcutRecorder(parent); });
    sharedInstance = this;
}

Application::~Application() {
    if (sharedInstance == this) {
        sharedInstance = nullptr;
    }
}

Application* Application::shared() {
    return sharedInstance;
}

int Application::run() {
    if (delegate_ != nullptr) {
        delegate_->applicationWillFinishLaunching();
    }
    QTimer::singleShot(0, app_.get(), [this] {
        if (delegate_ != nullptr) {
            delegate_->applicationDidFinishLaunching();
        }
    });
    return QApplication::exec();
}

void Application::terminate() {
    if (delegate_ != nullptr) {
        delegate_->applicationWillTerminate();
    }
    QApplication::quit();
}

}  // namespace ondrel::platform
