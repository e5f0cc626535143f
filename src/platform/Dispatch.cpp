#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <thread>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

QThreadPool& globalPool() {
    // Work on this queue may block for a long time (a receive on the network), so
    // the pool is far wider than the core count. Destroyed at exit after the
    // running work has ended.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(64, 4 * QThread::idealThreadCount()));
        pool.setExpiryTimeout(30'000);
        return true;
    }();
    (void)configured;
    return pool;
}

}  // namespace

void Dispatch::mainAsync(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        log("Dispatch: no application object, work for the main queue dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void Dispatch::mainAsyncAfter(double seconds, std::function<void()> fn) {
    Clock::current()->callAfter(seconds, std::move(fn));
}

void Dispatch::globalAsync(std::function<void()> fn) {
    globalPool().start(std::move(fn));
}

}  // namespace ondrel::platform
