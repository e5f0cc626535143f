#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace ondrel::test {

// Runs the event loop until the condition holds or the bound passes; the web engine
// works in another process, so its answers arrive as events. True when it held. The
// condition is looked at every `pollMs`.
inline bool waitFor(const std::function<bool()>& condition, int boundMs = 15000, int pollMs = 10) {
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    bound.start(boundMs);
    loop.exec();
    return condition();
}

}  // namespace ondrel::test
