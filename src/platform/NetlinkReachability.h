#pragma once

#include <mutex>
#include <thread>

#include "platform/Reachability.h"

namespace ondrel::platform {

// Reachability over rtnetlink. The notifier is a thread of its own that waits on a
// routing socket subscribed to link and IPv4/IPv6 route changes. It lets a burst
// of events settle (until the socket has been quiet for a moment, and not longer
// than half a second), then reads links and routes afresh and, when the answers
// changed, keeps them and posts the change to the main queue. It waits on the
// socket in real time, not on Clock::current(): a fake clock in a test must not
// stop the system's routing events.
//
// Made and destroyed on any thread; destruction stops the notifier and waits for it.
class NetlinkReachability final : public Reachability {
public:
    NetlinkReachability();
    ~NetlinkReachability() override;
    NetlinkReachability(const NetlinkReachability&) = delete;
    NetlinkReachability& operator=(const NetlinkReachability&) = delete;

    Routes routes() const override;
    bool startNotifier() override;

private:
    void follow();  // the notifier thread
    // Reads what is queued on the event socket; false when the socket broke.
    bool drainEvents();
    void stopFollowing(const char* reason);  // notifier thread

    std::mutex startMutex_;  // one startNotifier at a time
    mutable std::mutex mutex_;
    bool following_ = false;  // routes_ is kept up to date
    Routes routes_;
    int events_ = -1;  // the subscribed routing socket
    int wake_ = -1;    // eventfd that tells the notifier to stop
    std::thread notifier_;
};

}  // namespace ondrel::platform
