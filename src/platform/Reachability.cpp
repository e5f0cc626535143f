/*
 * Turns the default routes into one yes-or-no answer.
 */
#include "platform/Reachability.h"

#include "platform/NetlinkReachability.h"

namespace ondrel::platform {

bool Reachability::isReachable() const {
    // One snapshot, so both tests judge the same moment.
    const Routes now = routes();
    return now.viaWiFi || (now.viaWWAN && reachableOnWWAN());
}

std::shared_ptr<Reachability> Reachability::forInternetConnection() {
    return std::make_shared<NetlinkReachability>();
}

}  // namespace ondrel::platform
