/*
 * Holds the routes and the start result a test chose behind a mutex, counts the start calls, and
 * posts the change notification separately from any change of the routes.
 */
#include "support/FakeReachability.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

namespace ondrel::test {

FakeReachability::Routes FakeReachability::routes() const {
    std::lock_guard lock(mutex_);
    return routes_;
}

bool FakeReachability::startNotifier() {
    std::lock_guard lock(mutex_);
    ++startCalls_;
    return startResult_;
}

void FakeReachability::setRoutes(Routes routes) {
    std::lock_guard lock(mutex_);
    routes_ = routes;
}

// The notification carries no routes, and observers that ask for them get the values current at
// delivery. Set the routes first, then post.
void FakeReachability::postChange() {
    platform::Dispatch::mainAsync(
        [] { platform::NotificationCenter::defaultCenter().post(changedNotification); });
}

void FakeReachability::setStartResult(bool started) {
    std::lock_guard lock(mutex_);
    startResult_ = started;
}

int FakeReachability::startNotifierCalls() const {
    std::lock_guard lock(mutex_);
    return startCalls_;
}

}  // namespace ondrel::test
