#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/Observation.h"
#include "platform/Shortcut.h"

namespace ondrel::platform {

class ShortcutMonitor;

// Ties a key of the standard user defaults that holds a shortcut (its stored form,
// see Shortcut::data) to an action: the shortcut stored there is registered with
// the monitor, and whenever the stored value changes the hot key moves with it at
// once. One action per bound key; binding a bound key again replaces its action.
//
// A stored value that does not read as a shortcut is one log line and counts as no
// shortcut; the binder never writes the key.
//
// Main thread only, like the monitor; the user defaults must be written from the
// main thread too, since their observers run on the writing thread. Actions run on
// the main queue, as the monitor runs them.
class ShortcutBinder {
public:
    using Action = std::function<void()>;

    // The one binder of the process, on the shared monitor; never destroyed.
    static ShortcutBinder& shared();

    explicit ShortcutBinder(ShortcutMonitor& monitor);
    ~ShortcutBinder();
    ShortcutBinder(const ShortcutBinder&) = delete;
    ShortcutBinder& operator=(const ShortcutBinder&) = delete;

    void bind(const QString& defaultsKey, Action action);
    // Unregisters the key's hot key and stops following the key.
    void breakBinding(const QString& defaultsKey);

    bool isBound(const QString& defaultsKey) const { return bindings_.contains(defaultsKey); }
    // The shortcut the binding of `defaultsKey` holds now; empty when none.
    Shortcut boundShortcut(const QString& defaultsKey) const;

private:
    struct Binding {
        std::shared_ptr<const Action> action;
        Shortcut shortcut;                      // registered now; empty when none
        std::optional<QByteArray> reportedBad;  // the bad value last logged
        Observation observation;
    };

    void follow(const QString& defaultsKey, const QVariant& value);
    static QString registrantFor(const QString& defaultsKey);

    ShortcutMonitor& monitor_;
    std::map<QString, Binding> bindings_;
};

}  // namespace ondrel::platform
