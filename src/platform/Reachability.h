#pragma once

#include <QLatin1String>
#include <atomic>
#include <memory>

namespace ondrel::platform {

// Whether the internet can be reached, as far as this machine can tell: whether it
// has a default route, and over which kind of link. It cannot tell whether the far
// end answers; a turn that then fails reports that itself.
//
// The answers are callable from any thread. Before startNotifier() each question
// looks at the routing table afresh; afterwards the answers come from the notifier,
// which keeps them in step with the table and posts changedNotification.
class Reachability {
public:
    // Posted on the main queue through NotificationCenter::defaultCenter() after the
    // answers changed, once per change (a burst of routing events that leaves them
    // as they were posts nothing). It carries no object; observe it by name. Only
    // changes of the network post it, not setReachableOnWWAN. A change seen just
    // before the monitor is destroyed may still be posted after.
    static constexpr QLatin1String changedNotification{"ReachabilityChanged"};

    // Where the default routes lead: over a link that is not cellular (Ethernet,
    // Wi-Fi, a VPN, anything else), over a cellular one, or both.
    struct Routes {
        bool viaWiFi = false;
        bool viaWWAN = false;
        bool operator==(const Routes&) const = default;
    };

    virtual ~Reachability() = default;

    // The default routes in force, read in one piece.
    virtual Routes routes() const = 0;

    // Starts following the routing table. True when it follows it (also when it
    // already did); false, with a log line, when the system refused, and then the
    // answers keep looking afresh at each question.
    virtual bool startNotifier() = 0;

    // A route over a non-cellular link, or, while cellular links count, over a
    // cellular one.
    bool isReachable() const;
    bool isReachableViaWiFi() const { return routes().viaWiFi; }
    bool isReachableViaWWAN() const { return routes().viaWWAN; }

    // Whether a cellular route alone makes isReachable() true; it does until set
    // false. Metered links are what the user may not want a voice turn on.
    void setReachableOnWWAN(bool counts) { reachableOnWWAN_.store(counts); }
    bool reachableOnWWAN() const { return reachableOnWWAN_.load(); }

    // The monitor of the internet connection: the default routes of the main
    // routing table, IPv4 and IPv6, read over rtnetlink.
    static std::shared_ptr<Reachability> forInternetConnection();

private:
    std::atomic<bool> reachableOnWWAN_{true};
};

}  // namespace ondrel::platform
