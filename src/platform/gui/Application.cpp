#include "platform/gui/Application.h"

#include <unistd.h>

#include <QQuickWindow>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "platform/Log.h"
#include "platform/gui/ApplicationDelegate.h"
#include "platform/gui/DesktopWorkspace.h"
#include "platform/gui/ShortcutRecorder.h"
#include "platform/gui/WebView.h"

namespace ondrel::platform {

namespace {

Application* sharedInstance = nullptr;
QtMessageHandler previousMessageHandler = nullptr;
// What the environment held before prepareProcess, when it changed it.
std::optional<QByteArray> savedChromiumFlags;
bool setGlIntegration = false;

// What Qt says when it finds no GL, which here is meant.
void dropNoGlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL"))) {
        return;
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    }
}

}  // namespace

int& Application::prepareProcess(int& argc) {
    // The web views show small local pages: two animations, the help and the
    // sign-in page. Chromium's and Qt Quick's software rendering draw them for a
    // fraction of what GL costs where there is no GPU (Mesa then emulates one, at
    // some 50 MB of driver and half a core while an animation runs). Without GL on
    // the display connection no GL driver is loaded at all; the web engine's
    // attempt at a shared GL context then fails, as it may, with a warning that
    // says nothing to the user and is dropped. All of it must be chosen before the
    // application object exists.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QByteArray chromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!chromiumFlags.contains("--disable-gpu")) {
        savedChromiumFlags = chromiumFlags;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (chromiumFlags + " --disable-gpu").trimmed());
    }
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        setGlIntegration = true;
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        previousMessageHandler = qInstallMessageHandler(dropNoGlWarning);
    }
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
    // The display connection has read it.
    if (setGlIntegration) {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        setGlIntegration = false;
    }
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

void Application::webEngineStarted() {
    if (!savedChromiumFlags) {
        return;
    }
    if (savedChromiumFlags->isEmpty()) {
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    } else {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", *savedChromiumFlags);
    }
    savedChromiumFlags.reset();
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
