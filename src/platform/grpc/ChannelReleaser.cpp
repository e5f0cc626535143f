#include "platform/grpc/ChannelReleaser.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ondrel::platform::grpc {

namespace {

struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<void>> pending;

    Releaser() {
        std::thread([this] {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return !pending.empty(); });
                auto holder = std::move(pending.front());
                pending.pop_front();
                lock.unlock();
                holder.reset();
                lock.lock();
            }
        }).detach();
    }
};

Releaser& releaser() {
    // Never destroyed: its thread waits on it until the process ends.
    static Releaser* instance = new Releaser;
    return *instance;
}

}  // namespace

void ChannelReleaser::release(std::shared_ptr<void> holder) {
    if (!holder) {
        return;
    }
    Releaser& r = releaser();
    {
        std::lock_guard lock(r.mutex);
        r.pending.push_back(std::move(holder));
    }
    r.wake.notify_one();
}

}  // namespace ondrel::platform::grpc
