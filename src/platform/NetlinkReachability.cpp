/*
 * Answers which default routes exist, from a kept copy while a notifier thread follows the
 * kernel's events and by a fresh read otherwise. startNotifier subscribes, takes the first reading
 * and starts the thread; follow then waits for a burst to settle, reads again and announces a
 * difference. The events serve only as a signal, since the answer comes from readDefaultRoutes
 * each time. mutex_ guards the copy and following_, which the thread shares with callers of
 * routes().
 */
#include "platform/NetlinkReachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/DefaultRoutes.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace ondrel::platform {

namespace {

// A network manager's burst (addresses, routes, link flags) lands within a few
// milliseconds; reading the table in the middle of it could report a loss that
// is not one.
constexpr int kQuietMs = 50;
constexpr auto kLongestBurst = std::chrono::milliseconds(500);

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

NetlinkReachability::NetlinkReachability() = default;

NetlinkReachability::~NetlinkReachability() {
    if (notifier_.joinable()) {
        const std::uint64_t one = 1;
        // Nothing reads the eventfd, so it stays readable once written: the thread sees the stop
        // even if it was not yet in poll. The descriptors are closed only after the join, as the
        // thread uses them until it returns.
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        notifier_.join();
    }
    closeIfOpen(events_);
    closeIfOpen(wake_);
}

Reachability::Routes NetlinkReachability::routes() const {
    {
        std::lock_guard lock(mutex_);
        if (following_) {
            return routes_;
        }
    }
    // The read blocks on the kernel, so it runs after the lock is released.
    std::string error;
    const auto now = readDefaultRoutes(error);
    if (!now) {
        log("Reachability: cannot read the routing table (" + error + "), reporting no route");
        return {};
    }
    return *now;
}

bool NetlinkReachability::startNotifier() {
    std::lock_guard start(startMutex_);
    // A thread that has ended by itself is still joinable, so after stopFollowing a further call
    // gives false and starts no second thread. A failed start leaves no thread and closed
    // descriptors, so it can be tried again.
    if (notifier_.joinable()) {
        std::lock_guard lock(mutex_);
        return following_;
    }
    events_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    std::string error;
    if (events_ < 0 || wake_ < 0) {
        error = errnoText("opening the routing socket");
    } else if (::bind(events_, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        error = errnoText("subscribing to routing changes");
    }
    // Subscribed first, read second: a change between the two sends an event.
    const auto first = error.empty() ? readDefaultRoutes(error) : std::nullopt;
    if (!first) {
        log("Reachability: the notifier cannot start (" + error + ")");
        closeIfOpen(events_);
        closeIfOpen(wake_);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        routes_ = *first;
        following_ = true;
    }
    notifier_ = std::thread([this] { follow(); });
    return true;
}

bool NetlinkReachability::drainEvents() {
    char buffer[8192];
    for (;;) {
        // The contents are discarded; reading only empties the queue so that poll can wait again.
        if (::recv(events_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
            continue;
        }
        // ENOBUFS: events were lost, which the read that follows makes good.
        if (errno == EINTR || errno == ENOBUFS) {
            continue;
        }
        // An empty queue is the normal end. For another error errno is left as it is, for the
        // caller to put in its log line.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void NetlinkReachability::stopFollowing(const char* reason) {
    log(std::string("Reachability: stopped following the routing table (") + reason +
        "); each question now reads it afresh");
    std::lock_guard lock(mutex_);
    following_ = false;
}

void NetlinkReachability::follow() {
    pollfd waits[2] = {{wake_, POLLIN, 0}, {events_, POLLIN, 0}};
    bool readFailed = false;
    for (;;) {
        // Wait for the first event of a burst, then for the burst to settle.
        int timeoutMs = -1;
        auto burstEnd = std::chrono::steady_clock::time_point::max();
        for (;;) {
            const int ready = ::poll(waits, 2, timeoutMs);
            if (ready < 0 && errno != EINTR) {
                stopFollowing(std::strerror(errno));
                return;
            }
            // The stop is tested before the events, so a steady stream of them cannot delay
            // destruction.
            if (waits[0].revents != 0) {
                return;
            }
            // Events at 0 and 30 ms lead to a read at about 80 ms. With one every 20 ms the quiet
            // never comes, and the first wake-up at or after 500 ms ends the wait. Events not
            // drained by then wake the next round at once, so a later change is still read.
            if (ready == 0 || std::chrono::steady_clock::now() >= burstEnd) {
                break;
            }
            if (waits[1].revents != 0 && !drainEvents()) {
                stopFollowing(std::strerror(errno));
                return;
            }
            // Only the first event sets the deadline; later ones restart the quiet period but
            // cannot extend the burst.
            if (timeoutMs < 0) {
                burstEnd = std::chrono::steady_clock::now() + kLongestBurst;
                timeoutMs = kQuietMs;
            }
        }
        std::string error;
        const auto now = readDefaultRoutes(error);
        if (!now) {
            // Logged once per run of failures; the next burst tries again.
            if (!readFailed) {
                log("Reachability: cannot read the routing table (" + error + ")");
            }
            readFailed = true;
            // routes_ keeps the last good answer meanwhile.
            continue;
        }
        readFailed = false;
        bool changed = false;
        {
            std::lock_guard lock(mutex_);
            changed = routes_ != *now;
            routes_ = *now;
        }
        // Posted after the new routes are stored and the lock is released, so an observer that
        // calls routes() gets them. The lambda captures nothing and may run after this object is
        // gone.
        if (changed) {
            Dispatch::mainAsync(
                [] { NotificationCenter::defaultCenter().post(changedNotification); });
        }
    }
}

}  // namespace ondrel::platform
