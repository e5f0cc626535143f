#include "platform/grpc/ChannelReleaser.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace ondrel::platform::grpc {

namespace {

struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::shared_ptr<void>> pending;
    bool busy = false;

    Releaser() {
        std::thread([this] {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return !pending.empty(); });
                auto holder = std::move(pending.front());
                pending.pop_front();
                busy = true;
                lock.unlock();
                holder.reset();
                lock.lock();
                busy = false;
                idle.notify_all();
            }
        }).detach();
    }

    // Lets whatever is queued go before the process's static objects (gRPC's among
    // them) are destroyed, so no channel is torn down while exit runs.
    void finish() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return pending.empty() && !busy; });
    }
};

Releaser& releaser() {
    // Never destroyed: its thread waits on it until the process ends.
    static Releaser* instance = [] {
        auto* r = new Releaser;
        std::atexit([] { releaser().finish(); });
        return r;
    }();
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
