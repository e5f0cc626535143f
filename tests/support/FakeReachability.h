#pragma once

#include <mutex>

#include "platform/Reachability.h"

namespace ondrel::test {

// A Reachability whose answers the test sets. Nothing changes by itself: setRoutes
// changes the answers without a word, postChange() tells the observers, as the real
// monitor does after a change (on the main queue, through the default centre).
// Callable from any thread.
class FakeReachability final : public platform::Reachability {
public:
    Routes routes() const override;
    // Counts the call and answers what setStartResult chose (true unless told).
    bool startNotifier() override;

    void setRoutes(Routes routes);
    void setReachable(bool viaWiFi, bool viaWWAN = false) { setRoutes({viaWiFi, viaWWAN}); }
    void postChange();
    void setStartResult(bool started);
    int startNotifierCalls() const;

private:
    mutable std::mutex mutex_;
    Routes routes_;
    bool startResult_ = true;
    int startCalls_ = 0;
};

}  // namespace ondrel::test
