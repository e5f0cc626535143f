#include "platform/grpc/MessageQueue.h"

#include <exception>
#include <string>

#include "platform/Log.h"

namespace ondrel::platform::grpc {

std::shared_ptr<MessageQueue> MessageQueue::create(StartRead startRead) {
    return std::shared_ptr<MessageQueue>(new MessageQueue(std::move(startRead)));
}

MessageQueue::MessageQueue(StartRead startRead) : startRead_(std::move(startRead)) {}

void MessageQueue::receive(Callback callback) {
    std::unique_lock lock(mutex_);
    bool resume = false;
    if (!messages_.empty()) {
        ready_.emplace_back(std::move(callback), std::move(messages_.front()));
        messages_.pop_front();
        resume = std::exchange(readingPaused_, false);
    } else if (ended_) {
        ready_.emplace_back(std::move(callback), std::nullopt);
    } else {
        waiting_.push_back(std::move(callback));
        return;
    }
    if (resume) {
        lock.unlock();
        startRead_();
        lock.lock();
    }
    runReady(lock);
}

void MessageQueue::push(ReceivedMessage message) {
    std::unique_lock lock(mutex_);
    if (ended_) {
        return;
    }
    if (!waiting_.empty()) {
        ready_.emplace_back(std::move(waiting_.front()), std::move(message));
        waiting_.pop_front();
    } else if (!abandoned_) {
        messages_.push_back(std::move(message));
        readingPaused_ = messages_.size() >= kCapacity;
    }
    if (!readingPaused_) {
        lock.unlock();
        startRead_();
        lock.lock();
    }
    runReady(lock);
}

void MessageQueue::end() {
    std::unique_lock lock(mutex_);
    ended_ = true;
    readingPaused_ = false;
    while (!waiting_.empty()) {
        ready_.emplace_back(std::move(waiting_.front()), std::nullopt);
        waiting_.pop_front();
    }
    runReady(lock);
}

void MessageQueue::abandon() {
    std::unique_lock lock(mutex_);
    abandoned_ = true;
    messages_.clear();
    const bool resume = std::exchange(readingPaused_, false);
    lock.unlock();
    if (resume) {
        startRead_();
    }
}

void MessageQueue::runReady(std::unique_lock<std::mutex>& lock) {
    // Whoever finds nobody running the callbacks becomes the one that does, until
    // nothing is ready; everyone else leaves their entry to it. That keeps callbacks
    // in order.
    if (running_) {
        lock.unlock();
        return;
    }
    running_ = true;
    // A callback may hold the last reference to what owns this queue; the queue
    // itself stays until the loop below is done with it.
    const std::shared_ptr<MessageQueue> self = shared_from_this();
    while (!ready_.empty()) {
        auto [callback, message] = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        try {
            callback(std::move(message));
        } catch (const std::exception& e) {
            log(std::string("gRPC receive callback threw: ") + e.what());
        } catch (...) {
            log("gRPC receive callback threw");
        }
        // Destroyed before the lock is taken again: what it holds may end with it,
        // and that may call into this queue.
        callback = nullptr;
        lock.lock();
    }
    running_ = false;
    lock.unlock();
}

}  // namespace ondrel::platform::grpc
