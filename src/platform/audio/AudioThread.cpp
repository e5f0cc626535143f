#include "platform/audio/AudioThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace ondrel::platform {

namespace {

// Held by a caller while it queues work, taken by the thread before it runs it:
// what the caller wrote, the work's own captures included, is seen by the thread.
std::mutex& handOver() {
    static std::mutex mutex;
    return mutex;
}

// Waits for one piece of work to have run.
class Done {
public:
    void signal() {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

}  // namespace

// Makes its context on the thread itself, so nothing is moved between threads.
class AudioThread::Worker final : public QThread {
public:
    QObject* waitForContext() {
        ready_.wait();
        return context_;
    }

protected:
    void run() override {
        QObject context;
        context_ = &context;
        ready_.signal();
        exec();
        // `context` and its children go here, on this thread.
    }

private:
    QObject* context_ = nullptr;
    Done ready_;
};

AudioThread::AudioThread(const char* name) : thread_(std::make_unique<Worker>()) {
    thread_->setObjectName(QString::fromUtf8(name));
    thread_->start();
    context_ = thread_->waitForContext();
}

AudioThread::~AudioThread() {
    end();
    if (!isCurrent()) {
        thread_->wait();
    }
}

bool AudioThread::isCurrent() const {
    return QThread::currentThread() == thread_.get();
}

void AudioThread::queue(std::function<void()> fn) {
    std::lock_guard publish(handOver());
    QMetaObject::invokeMethod(
        context_,
        [fn = std::move(fn)] {
            { std::lock_guard take(handOver()); }
            fn();
        },
        Qt::QueuedConnection);
}

bool AudioThread::run(const std::function<void()>& fn) {
    if (isCurrent()) {
        if (ended_) {
            return false;
        }
        fn();
        return true;
    }
    std::shared_lock alive(lifetime_);
    if (ended_) {
        return false;
    }
    Done done;
    queue([&] {
        fn();
        done.signal();
    });
    done.wait();
    return true;
}

void AudioThread::post(std::function<void()> fn) {
    // Queuing wakes the thread through its event dispatcher's descriptor; holding
    // the lifetime lock keeps that wake-up before the thread can end and close it.
    std::shared_lock alive(lifetime_, std::defer_lock);
    if (!isCurrent()) {
        alive.lock();
    }
    if (ended_) {
        return;
    }
    queue([this, fn = std::move(fn)] {
        if (!ended_) {
            fn();
        }
    });
}

void AudioThread::end(const std::function<void()>& last) {
    {
        std::unique_lock whole(lifetime_);
        if (ended_.exchange(true)) {
            return;
        }
    }
    if (isCurrent()) {
        // Nobody can wait for this thread from inside it: end what can be ended.
        if (last) {
            last();
        }
        thread_->quit();
        return;
    }
    // The thread quits itself, and only once this thread's wake-up of it (the write
    // to its dispatcher's descriptor inside queue) is over: the descriptor is closed
    // when the thread ends, so a quit() from here could write to it after the close.
    // Qt's own wait for the thread is invisible to ThreadSanitizer, so `finished`
    // is what orders the work's accesses before this function returns.
    Done queued;
    Done finished;
    queue([&] {
        queued.wait();
        if (last) {
            last();
        }
        QThread::currentThread()->quit();
        finished.signal();
    });
    queued.signal();
    finished.wait();
    thread_->wait();
}

}  // namespace ondrel::platform
