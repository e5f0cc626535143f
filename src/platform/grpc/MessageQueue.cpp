#include "platform/grpc/MessageQueue.h"

#include <exception>
#include <string>

#include "platform/Log.h"

namespace ondrel::platform::grpc {

void MessageQueue::receive(Callback callback) {
    std::unique_lock lock(mutex_);
    if (!messages_.empty()) {
        ready_.emplace_back(std::move(callback), std::move(messages_.front()));
        messages_.pop_front();
    } else if (ended_) {
        ready_.emplace_back(std::move(callback), std::nullopt);
    } else {
        waiting_.push_back(std::move(callback));
        return;
    }
    flushLocked(lock);
}

void MessageQueue::push(std::string message) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return;
    }
    if (!waiting_.empty()) {
        ready_.emplace_back(std::move(waiting_.front()), std::move(message));
        waiting_.pop_front();
    } else {
        messages_.push_back(std::move(message));
    }
}

void MessageQueue::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    while (!waiting_.empty()) {
        ready_.emplace_back(std::move(waiting_.front()), std::nullopt);
        waiting_.pop_front();
    }
}

void MessageQueue::flush() {
    std::unique_lock lock(mutex_);
    flushLocked(lock);
}

bool MessageQueue::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void MessageQueue::flushLocked(std::unique_lock<std::mutex>& lock) {
    // Whoever finds nobody flushing becomes the one that does, until nothing is
    // ready; everyone else leaves their entry to it. That keeps callbacks in order.
    if (flushing_) {
        return;
    }
    flushing_ = true;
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
        lock.lock();
    }
    flushing_ = false;
}

}  // namespace ondrel::platform::grpc
