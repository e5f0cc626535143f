#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ondrel::test {

// The test desktop seen from outside: real input through xdotool (XTest), as a
// user's mouse and keyboard give it, and pictures of the screen.

// Runs xdotool with the arguments and waits for it. True when it succeeded.
inline bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// What xdotool prints, e.g. window ids from a search, one a line; empty on failure.
inline QString xdotoolText(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A left click at a point of the screen, the pointer moved there first. (No --sync:
// it waits for a motion, which never comes when the pointer is there already; the
// server keeps the order of the two anyway.)
inline bool clickAt(const QPoint& point) {
    return xdotool(
        {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

inline bool pressKeys(const QStringList& keys) {
    return xdotool(QStringList{"key"} + keys);
}

// Gives a window of ours the keyboard focus from outside, as a window manager does.
// Qt's own activateWindow() cannot take the focus back from another program
// without a window manager: the server ignores a focus change older than the last.
inline bool focusWindow(const QWidget& window) {
    return xdotool({"windowfocus", "--sync", QString::number(window.winId())});
}

// Hands the keyboard focus to the tray's panel, a window of another program: our
// application becomes inactive.
inline bool focusAnotherProgram() {
    const QString panel =
        xdotoolText({"search", "--onlyvisible", "--class", "trayer"}).section('\n', 0, 0).trimmed();
    return !panel.isEmpty() && xdotool({"windowfocus", panel});
}

// What the primary screen shows in `area` (global coordinates).
inline QImage grabScreen(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Saves a picture for a person to look at, under the build tree's screenshots/.
inline bool saveScreenshot(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(ONDREL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return image.save(dir + "/" + name + ".png");
}

}  // namespace ondrel::test
