// The ondrel program itself, run as a process in the test desktop, with the fake
// assistant service and the local test sign-in; driven through the X server and
// watched through its windows, its log lines, the keyring and the sound server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>

#include "e2e/DesktopWindows.h"
#include "platform/UserDefaults.h"
#include "support/AudioSignals.h"
#include "support/LocalServices.h"
#include "support/MicFeeder.h"
#include "support/gui/Desktop.h"

namespace ondrel::test {
namespace {

using std::chrono::seconds;

// What the test desktop's speakers play from now on: the null sink's monitor,
// recorded to a file at 44100 Hz mono.
class SinkRecording {
public:
    SinkRecording() {
        if (!file_.open()) {
            return;
        }
        recorder_.setStandardOutputFile(file_.fileName());
        recorder_.start("parec", {"--device=ondrel_null.monitor", "--raw", "--format=s16le",
                                  "--rate=44100", "--channels=1", "--latency-msec=50"});
        started_ = recorder_.waitForStarted(10000);
    }
    ~SinkRecording() {
        recorder_.kill();
        recorder_.waitForFinished(5000);
    }

    bool ok() const { return started_; }

    // Whether `seconds` in a row of a clear tone near `hz` have been played.
    bool heardTone(double hz, double seconds) const {
        QFile recorded(file_.fileName());
        if (!recorded.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray bytes = recorded.readAll();
        const std::span<const std::int16_t> samples(
            reinterpret_cast<const std::int16_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()) / sizeof(std::int16_t));
        constexpr std::size_t kPiece = 44100 / 4;
        const int needed = static_cast<int>(seconds * 4);
        int inARow = 0;
        for (std::size_t at = 0; at + kPiece <= samples.size(); at += kPiece) {
            const auto piece = samples.subspan(at, kPiece);
            const bool tone = rms(piece) > 0.02 && std::abs(frequency(piece, 44100) - hz) < 5;
            inARow = tone ? inARow + 1 : 0;
            if (inARow >= needed) {
                return true;
            }
        }
        return false;
    }

private:
    QTemporaryFile file_;
    QProcess recorder_;
    bool started_ = false;
};

class OndrelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.error().empty()) << services.error(); }

    // The settings as a later process reads them.
    QVariant setting(const QString& key) const {
        return platform::UserDefaults(services.settingsFile()).objectForKey(key);
    }

    // Whether the desktop's keyring holds a secret of that name, as any program of
    // the user's can ask.
    static bool secretStored(const char* name) {
        QProcess lookup;
        lookup.start("secret-tool", {"lookup", "name", name});
        return lookup.waitForFinished(10000) && lookup.exitCode() == 0 &&
               !lookup.readAllStandardOutput().isEmpty();
    }

    static std::string describeWindows(pid_t pid) {
        std::string text;
        for (const XWindow& w : visibleWindowsOf(pid)) {
            text += "[" + w.name.toStdString() + " " + std::to_string(w.geometry.x()) + "," +
                    std::to_string(w.geometry.y()) + " " + std::to_string(w.geometry.width()) +
                    "x" + std::to_string(w.geometry.height()) + " " + w.type.toStdString() + "] ";
        }
        return text;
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

TEST_F(OndrelTest, FirstLaunchSignInATurnSignOutQuitAndASecondLaunch) {
    auto ondrel = services.startOndrel();
    const pid_t pid = ondrel->pid();
    ASSERT_TRUE(ondrel->waitForLine("<KSShortCut"));
    EXPECT_TRUE(ondrel->waitForLine("About to check refresh"));
    EXPECT_FALSE(QFileInfo::exists(services.autostartEntry()));

    // The hint hangs under the icon for a while, then goes by itself.
    const auto icon = waitForWindow(pid, isTrayIcon);
    ASSERT_TRUE(icon) << "no icon in the tray";
    const auto hint = waitForWindow(pid, isHint);
    ASSERT_TRUE(hint) << "no first-run hint";
    EXPECT_TRUE(setting("isFirstTime") == QVariant(true));
    EXPECT_GE(icon->geometry.center().x(), hint->geometry.left());
    EXPECT_LE(icon->geometry.center().x(), hint->geometry.right());
    EXPECT_TRUE(
        saveScreenshot(grabScreen({hint->geometry.left() - 20, 0, 1280 - hint->geometry.left() + 20,
                                   hint->geometry.bottom() + 20}),
                       "OndrelFirstRunHint"));
    EXPECT_TRUE(waitForNoWindow(pid, isHint)) << "the hint stayed";
    // The X server hands the closed hint's focus back a moment later, and a popup
    // menu open at that moment closes; no person clicks that fast.
    waitFor([] { return false; }, 300);

    // Signed out, a click pops up the sign-in menu; "Sign In…" opens the sign-in
    // window with the provider's page.
    clickTrayIcon(*ondrel);
    ASSERT_TRUE(waitForWindow(pid, isMenu)) << "no sign-in menu";
    ASSERT_TRUE(pressKeys({"Down", "Return"}));
    const auto isSignInWindow = [](const XWindow& w) { return w.name == "Sign in to Ondrel"; };
    const auto signInWindow = waitForWindow(pid, isSignInWindow);
    ASSERT_TRUE(signInWindow) << "no sign-in window";
    ASSERT_TRUE(services.signIn().waitForLine("sign-in page shown"));
    // The page's Sign in button, from the keyboard once the page is there.
    bool approved = false;
    for (int attempt = 0; attempt < 20 && !approved; ++attempt) {
        xdotool({"windowfocus", "--sync", signInWindow->id});
        pressKeys({"Tab", "Return"});
        approved = services.signIn().waitForLine("tokens issued", 1, seconds(1)).has_value();
    }
    ASSERT_TRUE(approved) << "the page's button did not sign in";
    ASSERT_TRUE(ondrel->waitForLine("Signed in;"));
    EXPECT_TRUE(waitForNoWindow(pid, isSignInWindow)) << "the sign-in window stayed";
    EXPECT_TRUE(secretStored("auth_token"));
    EXPECT_TRUE(secretStored("refresh_token"));
    EXPECT_TRUE(setting("logged_in") == QVariant(true));

    // Super+F1 opens the window, and a moment later the turn runs: speech through
    // the microphone to the service, its reply out of the speakers.
    SinkRecording speakers;
    ASSERT_TRUE(speakers.ok());
    MicFeeder microphone("what time is it", 0.6);
    ASSERT_TRUE(microphone.ok()) << microphone.error();
    ASSERT_TRUE(pressKeys({"super+F1"}));
    const auto isAssistantWindow = [](const XWindow& w) {
        return w.name == "Ondrel" && !hangsBelowThePanel(w);
    };
    const auto assistantWindow = waitForWindow(pid, isAssistantWindow);
    ASSERT_TRUE(assistantWindow) << "no assistant window";
    ASSERT_TRUE(services.assistant().waitForLine("config "));
    EXPECT_TRUE(services.assistant().waitForLine("audio 3200", 10));
    ASSERT_TRUE(services.assistant().waitForLine("end of utterance after"));
    ASSERT_TRUE(services.assistant().waitForLine("replied"));
    EXPECT_TRUE(ondrel->waitForLine("Request text: "));
    EXPECT_TRUE(waitFor([&] { return speakers.heardTone(440, 1.0); }, 20000))
        << "the reply was not heard at the speakers";

    // The second press closes the window.
    ASSERT_TRUE(pressKeys({"super+F1"}));
    EXPECT_TRUE(waitForNoWindow(pid, isAssistantWindow)) << "the window stayed";

    // A click on the icon opens the window as well; its gear menu signs out, which
    // closes the window and takes the tokens from the keyring.
    clickTrayIcon(*ondrel);
    const auto reopened = waitForWindow(pid, isAssistantWindow);
    ASSERT_TRUE(reopened) << "the click opened no window: " << describeWindows(pid);
    EXPECT_TRUE(saveScreenshot(grabScreen(reopened->geometry), "OndrelAssistantWindow"));
    // The gear button sits in the window's lower right corner; its menu pops up at
    // the pointer.
    ASSERT_TRUE(clickAt(reopened->geometry.bottomRight() - QPoint(40, 46)));
    ASSERT_TRUE(waitForWindow(pid,
                              [&](const XWindow& w) {
                                  return w.geometry.height() < 200 &&
                                         reopened->geometry.contains(w.geometry.topLeft());
                              }))
        << "no gear menu: " << describeWindows(pid);
    // Preferences, Help, Sign Out.
    ASSERT_TRUE(pressKeys({"Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitFor([] { return !secretStored("auth_token"); }, 10000))
        << "the access token stayed in the keyring";
    EXPECT_FALSE(secretStored("refresh_token"));
    EXPECT_TRUE(setting("logged_in") == QVariant(false));
    EXPECT_FALSE(setting("expires_in").isValid());
    EXPECT_TRUE(waitForNoWindow(pid, isAssistantWindow)) << "the window stayed after signing out";

    // Signed out again, "Quit Ondrel" ends the process cleanly; the next launch is
    // not a first one.
    EXPECT_EQ(quitFromTheSignInMenu(*ondrel), 0);
    auto second = services.startOndrel();
    ASSERT_TRUE(second->waitForLine("Not First Time"));
    EXPECT_FALSE(waitForWindow(second->pid(), isHint, 2000)) << "a hint on a later launch";
    EXPECT_EQ(quitFromTheSignInMenu(*second), 0);
}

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

TEST_F(OndrelTest, AFatalSignalLeavesOneCrashReportThatNamesOurFunctionsAndHoldsNoToken) {
    // Signed in, so the tokens are in the process: none may reach the report.
    QProcess store;
    store.start("secret-tool", {"store", "--label=Ondrel auth_token", "xdg:schema",
                                "org.ondrel.Ondrel.Secret", "name", "auth_token"});
    store.write("ya29.crash-test-token-9f3e");
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(10000) && store.exitCode() == 0);
    platform::UserDefaults settings(services.settingsFile());
    settings.setBool("logged_in", true);
    settings.setDate("expires_in", QDateTime::currentDateTimeUtc().addSecs(3600));
    settings.setBool("isFirstTime", true);

    auto ondrel = services.startOndrel();
    ASSERT_TRUE(ondrel->waitForLine("Not First Time"));
    ASSERT_EQ(::kill(ondrel->pid(), SIGSEGV), 0);
    ASSERT_TRUE(ondrel->waitForExit(seconds(30)));
    ASSERT_TRUE(WIFSIGNALED(*ondrel->waitStatus()));
    EXPECT_EQ(WTERMSIG(*ondrel->waitStatus()), SIGSEGV);

    const QDir folder(services.crashReportFolder());
    const QStringList reports = folder.entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1) << reports.join(' ').toStdString();
    QFile report(folder.filePath(reports.front()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_TRUE(text.contains("SIGSEGV")) << text.toStdString();
    // The executable exports its symbols, so the backtrace names our own code,
    // which a program without them shows as bare offsets.
    EXPECT_TRUE(text.contains("ondrel(main+")) << text.toStdString();
    EXPECT_FALSE(text.contains("crash-test-token"));
    QProcess::execute("secret-tool", {"clear", "name", "auth_token"});
}

TEST_F(OndrelTest, InstallPutsProgramResourcesDesktopEntryAndIconsInThePrefixAndRunsFromThere) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A space and a dollar sign: the desktop entries must quote the path.
    const QString prefix = root.filePath("pre fix$");
    ChildProcess install(
        {ONDREL_CMAKE_COMMAND, "--install", ONDREL_BINARY_DIR, "--prefix", prefix.toStdString()});
    ASSERT_EQ(install.waitForExit(seconds(300)), 0);

    const QString program = prefix + "/bin/ondrel";
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    for (const char* file :
         {"ui/MainMenu.ui", "ui/LoadingView.ui", "ui/popOverView.ui", "ui/LoginView.ui",
          "ui/LoginWindowController.ui", "ui/PreferencesWindow.ui", "ui/HelpWindow.ui", "Help.html",
          "basic9.html", "basic10.html", "begin_prompt.mp3", "Info.json", "icons/statusIcon.svg",
          "icons/hicolor/48x48/apps/ondrel.png"}) {
        EXPECT_TRUE(QFileInfo(prefix + "/share/ondrel/" + file).isFile()) << file;
    }
    QFile roots(prefix + "/share/ondrel/roots.pem");
    ASSERT_TRUE(roots.open(QIODevice::ReadOnly));
    EXPECT_TRUE(roots.readAll().contains("-----BEGIN CERTIFICATE-----"));
    for (const char* icon : {"16x16/apps/ondrel.png", "48x48/apps/ondrel.png",
                             "256x256/apps/ondrel.png", "scalable/apps/ondrel.svg"}) {
        EXPECT_TRUE(QFileInfo(prefix + "/share/icons/hicolor/" + icon).isFile()) << icon;
    }
    const QString quoted = "\"" + QString(program).replace("$", "\\\\$") + "\"";
    QFile entry(prefix + "/share/applications/ondrel.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    EXPECT_TRUE(lines.contains("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Exec=" + quoted)) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Icon=ondrel"));

    // The installed program finds its resources beside itself, and start at login
    // names it.
    QTemporaryDir config;
    platform::UserDefaults settings(config.filePath("ondrel/ondrel.ini"));
    settings.setBool("RunAtLaunchEnable", true);
    settings.setBool("isFirstTime", true);
    ChildProcess ondrel({program.toStdString()},
                        {"ONDREL_RESOURCE_DIR", "XDG_CONFIG_HOME=" + config.path().toStdString()});
    ASSERT_TRUE(ondrel.waitForLine("Not First Time"));
    for (const std::string& line : ondrel.lines()) {
        EXPECT_EQ(line.find("Interface file"), std::string::npos) << line;
        EXPECT_EQ(line.find("image"), std::string::npos) << line;
    }
    QFile autostart(config.filePath("autostart/ondrel.desktop"));
    ASSERT_TRUE(autostart.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(autostart.readAll()).split('\n').contains("Exec=" + quoted));
    EXPECT_EQ(quitFromTheSignInMenu(ondrel), 0);
}

}  // namespace
}  // namespace ondrel::test
