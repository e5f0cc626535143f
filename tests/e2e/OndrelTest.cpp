// The ondrel program itself, run as a process in the test desktop, with the fake
// assistant service and the local test sign-in; driven through the X server and
// watched through its windows, its log lines, the keyring and the sound server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <memory>

#include "e2e/DesktopWindows.h"
#include "e2e/LocalServices.h"
#include "platform/UserDefaults.h"
#include "support/gui/Desktop.h"

namespace ondrel::test {
namespace {

using std::chrono::seconds;

class OndrelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.error().empty()) << services.error(); }

    // The settings as a later process reads them.
    QVariant setting(const QString& key) const {
        return platform::UserDefaults(services.settingsFile()).objectForKey(key);
    }

    static void clickTrayIcon(const ChildProcess& ondrel) {
        const auto icon = waitForWindow(ondrel.pid(), isTrayIcon);
        ASSERT_TRUE(icon) << "no icon in the tray";
        ASSERT_TRUE(clickAt(icon->geometry.center()));
    }

    // Quits through the sign-in menu, as a signed-out user does; the exit status.
    static std::optional<int> quitFromTheSignInMenu(ChildProcess& ondrel) {
        clickTrayIcon(ondrel);
        if (!waitForWindow(ondrel.pid(), isMenu)) {
            ADD_FAILURE() << "no sign-in menu";
            return std::nullopt;
        }
        // "Quit Ondrel" is the last item.
        EXPECT_TRUE(pressKeys({"Up", "Return"}));
        return ondrel.waitForExit(seconds(30));
    }

    LocalServices services;
};

TEST_F(OndrelTest, ASecondOndrelOfTheSameUserSaysSoInOneLineAndExitsWithZero) {
    auto first = services.startOndrel();
    ASSERT_TRUE(first->waitForLine("<KSShortCut"));

    auto second = services.startOndrel();
    EXPECT_EQ(second->waitForExit(seconds(20)), 0);
    const auto lines = second->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("already running"), std::string::npos) << lines.front();

    EXPECT_EQ(quitFromTheSignInMenu(*first), 0);
    // Once the first has gone, another may start.
    auto third = services.startOndrel();
    ASSERT_TRUE(third->waitForLine("<KSShortCut"));
    EXPECT_EQ(quitFromTheSignInMenu(*third), 0);
}

TEST_F(OndrelTest, TwentyStartsAndQuitsInARowEachEndWithStatusZeroAndNoCrashReport) {
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        auto ondrel = services.startOndrel();
        ASSERT_TRUE(ondrel->waitForLine("<KSShortCut"));
        const auto status = quitFromTheSignInMenu(*ondrel);
        ASSERT_EQ(status, 0);
    }
    EXPECT_TRUE(QDir(services.crashReportFolder()).isEmpty(QDir::Files))
        << "a round left a crash report in " << services.crashReportFolder().toStdString();
}

}  // namespace
}  // namespace ondrel::test
