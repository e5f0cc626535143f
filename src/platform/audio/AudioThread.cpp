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
    Done done;
    queue([&] {
        if (last) {
            last();
        }
        done.signal();
    });
    done.wait();
    thread_->quit();
    thread_->wait();
}

}  // namespace ondrel::platform
