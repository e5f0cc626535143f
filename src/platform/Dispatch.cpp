#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>

#include "platform/Clock.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

QThreadPool& globalPool() {
    // Work on this queue may block for a long time (a receive on the network), so
    // the pool is far wider than the core count. It is never destroyed: leaving
    // the process does not wait for work still running here.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(64, 4 * QThread::idealThreadCount()));
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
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
