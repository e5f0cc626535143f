#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>

class QObject;
class QThread;

namespace ondrel::platform {

// A thread of its own for the Qt objects of an audio component (the capture's
// source, the players' sinks), which are made, used and deleted there. Unlike a
// bare QThread it can be ended while other threads still call in: once end() has
// begun, run() returns false at once instead of waiting for a thread that is gone,
// so the application can end audio before its event loop ends without a caller
// on another thread hanging.
//
// Every hand-over to the thread is also ordered by a mutex of ours, and nothing
// is moved between threads: ThreadSanitizer does not see the ordering inside Qt's
// (uninstrumented) event queue.
class AudioThread {
public:
    explicit AudioThread(const char* name);
    // end(), if that has not been done.
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs fn on the thread and returns when it has run; called on the thread
    // itself, runs it at once. False, without running fn, once end() has begun.
    // fn must not wait for the calling thread. Any thread.
    bool run(const std::function<void()>& fn);

    // Queues fn to run on the thread after what is queued already, also when
    // called there. Dropped once end() has begun. Any thread.
    void post(std::function<void()> fn);

    // Runs `last` on the thread (the place to delete what lives there), then stops
    // the thread and waits for it. Waits for run() calls already under way; later
    // ones, and the calls made from inside `last`, return false. Objects left for
    // deleteLater, and the children of context(), are deleted on the thread as it
    // finishes. Any thread but this one; later calls do nothing.
    void end(const std::function<void()>& last = {});

    bool isCurrent() const;

    // Made on the thread and living there: the parent of what is made there.
    QObject* context() const { return context_; }

private:
    class Worker;

    // Queues fn on the context, ordered after everything the caller did so far.
    void queue(std::function<void()> fn);

    std::unique_ptr<Worker> thread_;
    QObject* context_ = nullptr;
    std::atomic<bool> ended_{false};
    std::shared_mutex
        lifetime_;  // shared by run() and post() while they queue; end() takes it whole
};

}  // namespace ondrel::platform
