#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Observation.h"

namespace ondrel::platform {

// Named notifications inside the process ("ShortCutPress", the reachability
// change). An observer registers for a name and hears every post of it, from any
// sender. Callable from any thread; observers run on the posting thread, in the
// order they registered, with no lock held.
class NotificationCenter {
public:
    struct Notification {
        QString name;
        QVariant object;  // what the poster attached; invalid when nothing
    };
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(const QString& name, const QVariant& object = {});

    Observation addObserver(const QString& name, Observer observer);

private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

}  // namespace ondrel::platform
