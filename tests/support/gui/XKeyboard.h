#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gui/ShortcutMonitor.h"
#include "support/ChildProcess.h"
#include "support/gui/WaitFor.h"

namespace ondrel::test {

// Key presses through the X server, as a person makes them: xdotool sends them as
// XTEST input, so they reach key grabs exactly as a keyboard's would.
//
// settle() tells when everything earlier presses caused here has run: it presses
// a marker combination held on the shared monitor and waits for its action. The
// server delivers key events in order and the monitor queues actions in order, so
// once the marker's action has run, every earlier press's has too; a count taken
// then is final. Main thread.
class XKeyboard {
public:
    // Ctrl+Alt+Shift+F12, which no test uses otherwise.
    static inline const platform::Shortcut kMarker{
        111, platform::Shortcut::Control | platform::Shortcut::Option | platform::Shortcut::Shift};

    XKeyboard() {
        platform::ShortcutMonitor::shared().registerShortcut(
            kMarker, [this] { ++markers_; }, kRegistrant);
    }
    ~XKeyboard() { platform::ShortcutMonitor::shared().unregisterShortcut(kMarker, kRegistrant); }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    static bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    static bool xdotool(const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

    // One press and release of a combination in xdotool's words ("super+F1").
    bool key(const QString& combination) { return xdotool({QStringLiteral("key"), combination}); }

    // Holds a combination down for `seconds` (the server's auto-repeat runs
    // meanwhile), then lets go.
    bool hold(const QString& combination, const QString& seconds) {
        return xdotool({QStringLiteral("keydown"), combination, QStringLiteral("sleep"), seconds,
                        QStringLiteral("keyup"), combination});
    }

    // Another X client (the x-grab-key program beside the test program) that holds
    // `shortcut` while the returned process lives; `answer` is its "grabbed" or
    // "refused".
    static std::unique_ptr<ChildProcess> holdElsewhere(const platform::Shortcut& shortcut,
                                                       std::string* answer) {
        const auto program =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "x-grab-key";
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{program.string(), std::to_string(shortcut.x11Keysym()),
                                     std::to_string(shortcut.x11Modifiers())});
        *answer = child->waitForLine("").value_or("no answer");
        return child;
    }

    // True once the actions of every earlier press have run.
    bool settle() {
        const int target = markers_ + 1;
        return key(QStringLiteral("ctrl+alt+shift+F12")) &&
               waitFor([&] { return markers_ >= target; }, 10000);
    }

private:
    static inline const QString kRegistrant = QStringLiteral("test keyboard marker");
    int markers_ = 0;
};

}  // namespace ondrel::test
