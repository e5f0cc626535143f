#include "support/MainLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace ondrel::test {

QCoreApplication& application() {
    if (QCoreApplication::instance() == nullptr) {
        // Kept for the life of the process: Qt's objects may still be in use
        // while static objects are destroyed.
        static int argc = 1;
        static char name[] = "ondrel-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

bool runMainLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    application();
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) {
            loop.quit();
        }
    });
    if (done()) {
        return true;
    }
    poll.start();
    loop.exec();
    return done();
}

}  // namespace ondrel::test
