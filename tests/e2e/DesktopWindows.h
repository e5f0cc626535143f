#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::test {

// Another program's windows on the test desktop, as xdotool sees them: what the
// tests of the ondrel process look at from outside, as a person would.

struct XWindow {
    QString id;
    QString name;
    QRect geometry;  // on the screen
    QString type;    // the _NET_WM_WINDOW_TYPE atoms, e.g. "_NET_WM_WINDOW_TYPE_UTILITY"
};

// The windows of `pid` that are mapped now.
inline std::vector<XWindow> visibleWindowsOf(pid_t pid) {
    std::vector<XWindow> windows;
    const QStringList ids = xdotoolText({"search", "--onlyvisible", "--pid", QString::number(pid)})
                                .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        XWindow window{id, xdotoolText({"getwindowname", id}).trimmed(), {}, {}};
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : xdotoolText({"getwindowgeometry", "--shell", id}).split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X="))
                x = value.toInt();
            if (line.startsWith("Y="))
                y = value.toInt();
            if (line.startsWith("WIDTH="))
                width = value.toInt();
            if (line.startsWith("HEIGHT="))
                height = value.toInt();
        }
        window.geometry = QRect(x, y, width, height);
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"});
        if (xprop.waitForFinished(10000)) {
            window.type =
                QString::fromUtf8(xprop.readAllStandardOutput()).section('=', 1).trimmed();
        }
        if (!window.geometry.isEmpty()) {
            windows.push_back(window);
        }
    }
    return windows;
}

// The first visible window of `pid` that `matches`, waiting up to the bound.
inline std::optional<XWindow> waitForWindow(pid_t pid,
                                            const std::function<bool(const XWindow&)>& matches,
                                            int boundMs = 15000) {
    std::optional<XWindow> found;
    waitFor(
        [&] {
            for (const XWindow& window : visibleWindowsOf(pid)) {
                if (matches(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        boundMs);
    return found;
}

// Whether no visible window of `pid` matches, once the bound has passed or sooner.
inline bool waitForNoWindow(pid_t pid, const std::function<bool(const XWindow&)>& matches,
                            int boundMs = 15000) {
    return waitFor(
        [&] {
            for (const XWindow& window : visibleWindowsOf(pid)) {
                if (matches(window)) {
                    return false;
                }
            }
            return true;
        },
        boundMs);
}

// trayer runs along the top edge, 28 pixels high: the tray icon is the window of
// ours inside that strip, the popups of ours hang below it.
constexpr int kPanelHeight = 28;

inline bool isTrayIcon(const XWindow& window) {
    return window.geometry.bottom() < kPanelHeight && window.geometry.width() <= kPanelHeight;
}

inline bool hangsBelowThePanel(const XWindow& window) {
    return window.geometry.top() >= kPanelHeight - 2 && window.geometry.top() <= kPanelHeight + 2;
}

// Our bubbles (the first-run hint) are utility windows; a menu is a plain one.
inline bool isHint(const XWindow& window) {
    return hangsBelowThePanel(window) && window.type.contains(QLatin1String("_TYPE_UTILITY"));
}

inline bool isMenu(const XWindow& window) {
    return hangsBelowThePanel(window) && !window.type.contains(QLatin1String("_TYPE_UTILITY")) &&
           window.geometry.height() < 200;
}

}  // namespace ondrel::test
