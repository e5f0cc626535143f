/*
 * Checks settings that Qt needs before its application object is built, and the order in which a
 * delegate hears of launch and termination around run(). Both tests work on the one shared
 * application, so the second detaches its local delegate before that goes out of scope.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ApplicationDelegate.h"

namespace ondrel::platform {
namespace {

TEST(Application, PreparesTheWebEngineBeforeTheApplicationExists) {
    ASSERT_NE(Application::shared(), nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    // Chromium refuses to start as root with its sandbox on, so the variable is required for that
    // user alone.
    if (::geteuid() == 0) {
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
    }
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

class RecordingDelegate final : public ApplicationDelegate {
public:
    void applicationWillFinishLaunching() override { calls.push_back("willFinish"); }
    void applicationDidFinishLaunching() override {
        calls.push_back("didFinish");
        // Ends the main loop from inside; otherwise run() would not return to the test.
        Application::shared()->terminate();
    }
    void applicationWillTerminate() override { calls.push_back("willTerminate"); }
    std::vector<std::string> calls;
};

TEST(Application, TellsItsDelegateOfLaunchAndTerminationAroundTheMainLoop) {
    Application& application = *Application::shared();
    RecordingDelegate delegate;
    application.setDelegate(&delegate);
    EXPECT_EQ(application.run(), 0);
    application.setDelegate(nullptr);
    EXPECT_EQ(delegate.calls,
              (std::vector<std::string>{"willFinish", "didFinish", "willTerminate"}));
}

}  // namespace
}  // namespace ondrel::platform
