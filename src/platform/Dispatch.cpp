#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ThreadSanitizer.h"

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

// Qt's event queue and thread pool order the submitter's work before the work they
// run, but in code ThreadSanitizer does not see, so each hand-over is announced
// with handOff/takeOver. The work must therefore be read first in code of ours that
// runs after takeOver: a queued slot object would call its std::function before,
// so the main queue posts events of its own to a receiver of its own.
class MainQueueEvent final : public QEvent {
public:
    explicit MainQueueEvent(std::function<void()> fn) : QEvent(type()), work(std::move(fn)) {}

    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    std::function<void()> work;
};

class MainQueueReceiver final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != MainQueueEvent::type()) {
            return QObject::event(event);
        }
        takeOver(event);
        auto work = std::move(static_cast<MainQueueEvent*>(event)->work);
        work();
        return true;
    }
};

// One receiver per application object, living on its thread. It is made on
// whichever thread first needs it and is never deleted: events posted to it must
// find it for as long as the application lives.
QObject* mainQueueReceiver(QCoreApplication* app) {
    static std::mutex mutex;
    static QPointer<QCoreApplication> owner;
    static QObject* receiver = nullptr;
    std::lock_guard lock(mutex);
    if (receiver == nullptr || owner != app) {
        receiver = new MainQueueReceiver;
        receiver->moveToThread(app->thread());
        owner = app;
    }
    return receiver;
}

}  // namespace

void Dispatch::mainAsync(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        log("Dispatch: no application object, work for the main queue dropped");
        return;
    }
    auto* event = new MainQueueEvent(std::move(fn));
    QObject* receiver = mainQueueReceiver(app);
    handOff(event);
    QCoreApplication::postEvent(receiver, event);
}

void Dispatch::mainAsyncAfter(double seconds, std::function<void()> fn) {
    Clock::current()->callAfter(seconds, std::move(fn));
}

void Dispatch::globalAsync(std::function<void()> fn) {
    auto cell = std::make_shared<std::function<void()>>(std::move(fn));
    std::function<void()> work = [cell] {
        takeOver(cell.get());
        (*cell)();
    };
    handOff(cell.get());
    globalPool().start(std::move(work));
}

}  // namespace ondrel::platform
