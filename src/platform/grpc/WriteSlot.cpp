/*
 * Hands out one write at a time: startNext marks the slot busy and runs a write unlocked, and
 * finish frees the slot in its reaction.
 */
#include "platform/grpc/WriteSlot.h"

#include <utility>

namespace ondrel::platform::grpc {

void WriteSlot::push(Write write) {
    writes_.push_back(std::move(write));
}

void WriteSlot::close(Write write) {
    closeRequested_ = true;
    closing_ = std::move(write);
}

bool WriteSlot::idle() const {
    return !busy_ && writes_.empty() && (!closeRequested_ || closeStarted_);
}

bool WriteSlot::startNext(std::unique_lock<std::mutex>& lock, bool holdClosing) {
    if (busy_) {
        return false;
    }
    Write next;
    if (!writes_.empty()) {
        next = std::move(writes_.front());
        writes_.pop_front();
    } else if (closeRequested_ && !closeStarted_ && !holdClosing) {
        closeStarted_ = true;
        next = std::move(closing_);
    } else {
        return false;
    }
    busy_ = true;
    // Stored before the unlock, as the reaction may call finish on another thread before start
    // returns.
    inFlightDone_ = std::move(next.done);
    lock.unlock();
    next.start();
    return true;
}

void WriteSlot::finish(std::mutex& mutex, bool ok) {
    Done done;
    {
        std::lock_guard lock(mutex);
        busy_ = false;
        // Taken under the lock, before the next write can overwrite it.
        done = std::exchange(inFlightDone_, nullptr);
    }
    if (done) {
        done(ok);
    }
}

}  // namespace ondrel::platform::grpc
