#pragma once

#include <QString>
#include <functional>
#include <set>

#include "platform/Shortcut.h"

namespace ondrel::platform {

class ShortcutMonitor;

// The application's own register of global hot keys, kept on the monitor under a
// registrant of its own, so that it can give back every hot key it registered at
// once (at termination) and leave the binder's and other registrations alone.
// Main thread only; actions run on the main queue as the monitor's do.
class HotKeyCenter {
public:
    using Action = std::function<void()>;

    // The one centre of the process, on the shared monitor; never destroyed.
    static HotKeyCenter& shared();

    explicit HotKeyCenter(ShortcutMonitor& monitor);
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // Registering a hot key again replaces its action.
    void registerHotKey(const Shortcut& shortcut, Action action);
    void unregisterHotKey(const Shortcut& shortcut);
    void unregisterAllHotKeys();

    const std::set<Shortcut>& registeredHotKeys() const { return registered_; }

private:
    ShortcutMonitor& monitor_;
    std::set<Shortcut> registered_;
};

}  // namespace ondrel::platform
