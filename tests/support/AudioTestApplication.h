#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace ondrel::test {

// The one QApplication of an audio or view test program, made on first use on the
// main thread (Qt Multimedia and widgets need it). Without a display it runs
// offscreen, so the same program works inside and outside scripts/test-env.
inline void ensureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "ondrel-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
}

// Runs the main thread's event loop until `done` holds or `timeout` passes; true
// when it held. For waiting on real audio, which takes the time it takes.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace ondrel::test
