/*
 * Turns key combinations into global hot keys by grabbing them on the X11 root window.
 * registerShortcut() adds a holder to the combination's entry, and the first holder triggers the
 * grab; unregisterShortcut() releases it with the last one. Key events come back through a native
 * event filter on the Qt application to handleKey(), which finds the entry by keycode and
 * modifiers, tells real presses from auto-repeat and queues the newest holder's action. hotKeys_
 * holds the registrations and their grabbed keycodes, while held_ and lastRelease_ track the
 * physical keys.
 */
#include "platform/gui/ShortcutMonitor.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cstdlib>

#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

// Qt's own connection, so that the grabs end with the process's display
// connection and the key events arrive through Qt's event reader.
xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Takes the first screen's root window. The connection must not be null.
xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The lock keys change the state of every key event; a grab must cover each of
// their combinations or it stops working while Num Lock is on.
constexpr std::uint16_t kLockVariants[] = {
    0,
    Shortcut::X11Lock,
    Shortcut::X11Mod2,
    Shortcut::X11Lock | Shortcut::X11Mod2,
};

// The X error for a grab of a key and modifiers that another client has already grabbed.
constexpr std::uint8_t kBadAccess = 10;

}  // namespace

// Passes key events on the root window to the monitor. Returning false leaves an event to Qt,
// while true ends its handling here. The monitor owns the filter, so the reference back to it
// stays valid.
class ShortcutMonitor::EventFilter final : public QAbstractNativeEventFilter {
public:
    explicit EventFilter(ShortcutMonitor& monitor) : monitor_(monitor) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent with SendEvent; the type is in the other seven.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
            return false;
        }
        // Press and release share one layout. Our grabs report on the root
        // window; keys typed into one of our windows are not hot keys (the
        // recorder holds the keyboard while it records one).
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event != key->root) {
            return false;
        }
        return monitor_.handleKey(type == XCB_KEY_PRESS, key->detail, key->state, key->time);
    }

    // The application the filter is installed on; a new one needs it again.
    QPointer<QCoreApplication> installedOn;

private:
    ShortcutMonitor& monitor_;
};

ShortcutMonitor& ShortcutMonitor::shared() {
    // Never destroyed: the grabs end with the display connection at exit anyway,
    // and actions may still be queued while static objects go away.
    static auto* monitor = new ShortcutMonitor;
    return *monitor;
}

ShortcutMonitor::ShortcutMonitor() : filter_(std::make_unique<EventFilter>(*this)) {}

// The grabs are released while hotKeys_ still lists their keycodes. installedOn turns null when
// the application is destroyed first, and then there is nothing to remove the filter from.
ShortcutMonitor::~ShortcutMonitor() {
    for (auto& [shortcut, hotKey] : hotKeys_) {
        ungrab(shortcut, hotKey);
    }
    if (filter_->installedOn != nullptr) {
        filter_->installedOn->removeNativeEventFilter(filter_.get());
    }
}

bool ShortcutMonitor::haveX11() {
    if (qtConnection() == nullptr) {
        if (!toldNoX11_) {
            toldNoX11_ = true;
            log("Global shortcuts are not available: there is no X11 display connection "
                "(a Wayland session or the offscreen platform)");
        }
        return false;
    }
    // The filter goes in only when first needed, and once per application object: with the same
    // one still in place, nothing is installed twice.
    if (filter_->installedOn != QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(filter_.get());
        filter_->installedOn = QCoreApplication::instance();
    }
    return true;
}

void ShortcutMonitor::registerShortcut(const Shortcut& shortcut, Action action,
                                       const QString& registrant) {
    // Such a shortcut has no key to grab, so no entry is made and isShortcutRegistered() stays
    // false for it.
    if (shortcut.isEmpty() || shortcut.x11Keysym() == 0) {
        return;
    }
    auto [it, added] = hotKeys_.try_emplace(shortcut);
    auto& holders = it->second.holders;
    // Removing before appending keeps one entry per registrant and makes the latest one last,
    // where handleKey() looks. With A then B registered, B's action runs; once B unregisters, A's
    // runs again without a new grab.
    std::erase_if(holders, [&](const auto& holder) { return holder.first == registrant; });
    holders.emplace_back(registrant, std::move(action));
    // Later holders share the grab of the first, so only a new entry asks the X server.
    if (added && haveX11()) {
        grab(shortcut, it->second);
    }
}

void ShortcutMonitor::unregisterShortcut(const Shortcut& shortcut, const QString& registrant) {
    const auto it = hotKeys_.find(shortcut);
    if (it == hotKeys_.end()) {
        return;
    }
    std::erase_if(it->second.holders,
                  [&](const auto& holder) { return holder.first == registrant; });
    if (it->second.holders.empty()) {
        ungrab(shortcut, it->second);
        hotKeys_.erase(it);
    }
}

int ShortcutMonitor::keyCodeForX11Keycode(std::uint32_t x11Keycode) {
    xcb_connection_t* connection = qtConnection();
    // X keycodes fit in one byte; without the upper limit the cast below would turn 256 into 0.
    if (connection == nullptr || x11Keycode == 0 || x11Keycode > 255) {
        return Shortcut::kNoKeyCode;
    }
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (symbols == nullptr) {
        return Shortcut::kNoKeyCode;
    }
    // Column 0 is the keysym the key gives without Shift, so the result does not depend on the
    // modifiers held.
    const xcb_keysym_t keysym =
        xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(x11Keycode), 0);
    xcb_key_symbols_free(symbols);
    return Shortcut::keyCodeForX11Keysym(keysym);
}

// Tells whether somebody holds the shortcut, not whether the grab worked: an entry stays after a
// refused grab, with no keycodes.
bool ShortcutMonitor::isShortcutRegistered(const Shortcut& shortcut) const {
    return hotKeys_.contains(shortcut);
}

bool ShortcutMonitor::isShortcutRegisteredBy(const Shortcut& shortcut,
                                             const QString& registrant) const {
    const auto it = hotKeys_.find(shortcut);
    return it != hotKeys_.end() &&
           std::any_of(it->second.holders.begin(), it->second.holders.end(),
                       [&](const auto& holder) { return holder.first == registrant; });
}

// Needs a live connection, which registerShortcut() makes sure of through haveX11(). On failure
// hotKey.keycodes is left empty, so no key event can match the entry.
void ShortcutMonitor::grab(const Shortcut& shortcut, HotKey& hotKey) {
    xcb_connection_t* connection = qtConnection();
    const xcb_window_t root = rootWindow(connection);
    const std::uint16_t modifiers = shortcut.x11Modifiers();

    // The keyboard map is read afresh: it may have changed since the last grab.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* keycodes =
        symbols != nullptr ? xcb_key_symbols_get_keycode(symbols, shortcut.x11Keysym()) : nullptr;
    std::vector<std::uint8_t> found;
    // One keysym can sit on several keys, and each of them is grabbed. The list ends with
    // XCB_NO_SYMBOL.
    for (xcb_keycode_t* k = keycodes; k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
        found.push_back(*k);
    }
    // The library allocates the list with malloc and leaves freeing it to the caller; a null
    // pointer is fine here.
    std::free(keycodes);
    if (symbols != nullptr) {
        xcb_key_symbols_free(symbols);
    }
    if (found.empty()) {
        log(shortcut.text().toStdString() + " cannot be used: the keyboard has no " +
            shortcut.keyName().toStdString() + " key");
        return;
    }

    // All requests go out before the first check, so the server's answers are not awaited one by
    // one. Two keycodes with four lock variants make eight grabs.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint8_t keycode : found) {
        for (const std::uint16_t locks : kLockVariants) {
            cookies.push_back(xcb_grab_key_checked(connection, 0, root, modifiers | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    std::uint8_t failure = 0;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            // The first error decides the log message; later ones are only freed.
            failure = failure != 0 ? failure : error->error_code;
            std::free(error);
        }
    }
    // Stored before the result is looked at, because ungrab() takes the keycodes to release from
    // here.
    hotKey.keycodes = std::move(found);
    if (failure == 0) {
        return;
    }
    // Half a grab would work with some lock states only: give back what we got.
    ungrab(shortcut, hotKey);
    if (failure == kBadAccess) {
        log(shortcut.text().toStdString() + " is used by another program");
    } else {
        log(shortcut.text().toStdString() + " cannot be used: the X server refused it (error " +
            std::to_string(failure) + ")");
    }
}

void ShortcutMonitor::ungrab(const Shortcut& shortcut, HotKey& hotKey) {
    if (hotKey.keycodes.empty()) {
        return;
    }
    xcb_connection_t* connection = qtConnection();
    if (connection != nullptr) {
        const xcb_window_t root = rootWindow(connection);
        for (const std::uint8_t keycode : hotKey.keycodes) {
            for (const std::uint16_t locks : kLockVariants) {
                xcb_ungrab_key(connection, keycode, root, shortcut.x11Modifiers() | locks);
            }
        }
        // Nothing waits for an answer to these requests, so without the flush they could sit in
        // the output buffer and the keys would stay grabbed.
        xcb_flush(connection);
    }
    for (const std::uint8_t keycode : hotKey.keycodes) {
        // The release of a key that is down now may no longer arrive. Left in held_, the key would
        // make its next press look like a repeat.
        held_.erase(keycode);
    }
    hotKey.keycodes.clear();
}

bool ShortcutMonitor::handleKey(bool press, std::uint8_t keycode, std::uint16_t state,
                                std::uint32_t time) {
    if (!press) {
        // Releases are matched by keycode alone, since the user may let go of the modifiers first.
        // Only a key whose press was taken here is swallowed; others go on to Qt.
        if (held_.erase(keycode) == 0) {
            return false;
        }
        lastRelease_[keycode] = time;
        return true;
    }
    // The comparison below is exact, so the mask must leave out the lock bits that the grabs
    // allow; otherwise a press with Num Lock on would find no entry.
    const std::uint16_t modifiers = state & Shortcut::kX11ModifierMask;
    const auto it = std::find_if(hotKeys_.begin(), hotKeys_.end(), [&](const auto& entry) {
        const auto& keycodes = entry.second.keycodes;
        return entry.first.x11Modifiers() == modifiers &&
               std::find(keycodes.begin(), keycodes.end(), keycode) != keycodes.end();
    });
    if (it == hotKeys_.end()) {
        return false;
    }
    // X11 auto-repeat sends a release and a press with the same timestamp, or just presses when
    // detectable repeat is on. A release and a press both at 1500 count as a repeat; a release at
    // 1530 followed by a press at 1700 runs the action again.
    const bool repeat = held_.contains(keycode) ||
                        (lastRelease_.contains(keycode) && lastRelease_[keycode] == time);
    // Repeats are recorded too, because the release that came before this press has just removed
    // the key.
    held_.insert(keycode);
    if (!repeat) {
        // There is a last holder, because an entry is erased together with its final one. The
        // action is queued instead of called here, so it may register or unregister shortcuts
        // without changing hotKeys_ under this lookup.
        Dispatch::mainAsync(it->second.holders.back().second);
    }
    // Repeats are swallowed as well, so that a held hot key does not reach Qt as typing.
    return true;
}

}  // namespace ondrel::platform
