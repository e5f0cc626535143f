#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/Shortcut.h"

namespace ondrel::platform {

// Global shortcuts: key combinations that reach us whichever program is in front.
// On X11 each registered shortcut is a passive key grab on the root window of Qt's
// own connection, in four forms, so that Num Lock and Caps Lock do not stop it.
//
// One hot key per shortcut value. Several registrants may hold the same value (the
// binder for each bound key, the hot-key centre, and direct callers, who share the
// empty registrant name); the grab stays while any of them holds it, and a press
// runs the action of the one that registered last, once. Holding the keys down
// runs it once, whatever the auto-repeat sends.
//
// A combination that another program holds already is one log line ("Super+F1 is
// used by another program"); the registration is kept, without a grab, and the
// other shortcuts work on. Without an X11 connection (a Wayland session, the
// offscreen platform) registrations are kept and nothing is grabbed, which is said
// once.
//
// Main thread only, with the QGuiApplication alive. Actions run later on the main
// queue (Dispatch::mainAsync), after the key event has been handled.
class ShortcutMonitor {
public:
    using Action = std::function<void()>;

    // The one monitor of the process; never destroyed.
    static ShortcutMonitor& shared();

    ShortcutMonitor();
    ~ShortcutMonitor();
    ShortcutMonitor(const ShortcutMonitor&) = delete;
    ShortcutMonitor& operator=(const ShortcutMonitor&) = delete;

    // Registers `shortcut` for `registrant`, replacing the action it had there. An
    // empty shortcut or one of an unknown key is ignored.
    void registerShortcut(const Shortcut& shortcut, Action action,
                          const QString& registrant = QString());
    // Ends `registrant`'s hold on `shortcut`; the grab goes with the last holder.
    void unregisterShortcut(const Shortcut& shortcut, const QString& registrant = QString());

    // The key code of the key at an X11 keycode (a key event's native scan code) in
    // the keyboard map in force, by its unshifted symbol, so Shift+1 is 1 and not
    // "!"; Shortcut::kNoKeyCode without X11 or for a key we do not know.
    static int keyCodeForX11Keycode(std::uint32_t x11Keycode);

    // Whether anybody holds `shortcut`, grabbed or not.
    bool isShortcutRegistered(const Shortcut& shortcut) const;
    // Whether `registrant` holds `shortcut`.
    bool isShortcutRegisteredBy(const Shortcut& shortcut, const QString& registrant) const;

private:
    class EventFilter;
    struct HotKey {
        std::vector<std::pair<QString, Action>> holders;  // last one acts
        std::vector<std::uint8_t> keycodes;               // grabbed, none when not
    };

    // Whether there is an X11 connection to grab on; says once when there is none.
    bool haveX11();
    void grab(const Shortcut& shortcut, HotKey& hotKey);
    void ungrab(const Shortcut& shortcut, HotKey& hotKey);
    // From the event filter: true when the event was one of our hot keys.
    bool handleKey(bool press, std::uint8_t keycode, std::uint16_t state, std::uint32_t time);

    std::map<Shortcut, HotKey> hotKeys_;
    bool toldNoX11_ = false;
    std::unique_ptr<EventFilter> filter_;
    // Keys whose press ran an action and whose release has not come yet.
    std::set<std::uint8_t> held_;
    // The last release of each key: an auto-repeat sends release and press with
    // one time stamp.
    std::map<std::uint8_t, std::uint32_t> lastRelease_;
};

}  // namespace ondrel::platform
