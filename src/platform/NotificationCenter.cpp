/*
 * Delivers named notifications by filtering one id-ordered map under a mutex, then calling the
 * matches after the lock is released. Adding an observer inserts an entry and returns a handle
 * whose end function erases that same id. The registry sits behind a shared pointer so that
 * handles can refer to it weakly.
 */
#include "platform/NotificationCenter.h"

#include <vector>

namespace ondrel::platform {

struct NotificationCenter::Registry {
    struct Entry {
        QString name;
        std::shared_ptr<const Observer> observer;
    };
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, Entry> entries;  // ids rise, so this is registration order
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: posts may still come from other threads while the
    // process's static objects go away.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::post(const QString& name, const QVariant& object) {
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& [id, entry] : registry_->entries) {
            if (entry.name == name) {
                observers.push_back(entry.observer);
            }
        }
    }
    // The copied pointers keep each observer alive even if it is removed during this loop. A
    // callback may post, register or unregister without deadlock; one registered now first hears
    // the next post.
    const Notification notification{name, object};
    for (const auto& observer : observers) {
        (*observer)(notification);
    }
}

Observation NotificationCenter::addObserver(const QString& name, Observer observer) {
    std::lock_guard lock(registry_->mutex);
    const std::uint64_t id = registry_->nextId++;
    registry_->entries.emplace(
        id, Registry::Entry{name, std::make_shared<const Observer>(std::move(observer))});
    return Observation([weak = std::weak_ptr<Registry>(registry_), id] {
        if (auto registry = weak.lock()) {
            std::lock_guard lock(registry->mutex);
            registry->entries.erase(id);
        }
    });
}

}  // namespace ondrel::platform
