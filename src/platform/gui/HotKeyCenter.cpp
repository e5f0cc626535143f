/*
 * Remembers which hot keys it has put on the monitor under its registrant name, so that it takes
 * back only those.
 */
#include "platform/gui/HotKeyCenter.h"

#include "platform/gui/ShortcutMonitor.h"

namespace ondrel::platform {

namespace {
const QString kRegistrant = QStringLiteral("hot-key centre");
}

HotKeyCenter& HotKeyCenter::shared() {
    // Never deleted, so the destructor and its calls on the monitor do not run at process exit.
    static auto* center = new HotKeyCenter(ShortcutMonitor::shared());
    return *center;
}

HotKeyCenter::HotKeyCenter(ShortcutMonitor& monitor) : monitor_(monitor) {}

HotKeyCenter::~HotKeyCenter() {
    unregisterAllHotKeys();
}

void HotKeyCenter::registerHotKey(const Shortcut& shortcut, Action action) {
    // Dropped without a log line or a result; registeredHotKeys() shows whether a shortcut was
    // taken.
    if (shortcut.isEmpty() || !shortcut.isKnownKey()) {
        return;
    }
    monitor_.registerShortcut(shortcut, std::move(action), kRegistrant);
    registered_.insert(shortcut);
}

void HotKeyCenter::unregisterHotKey(const Shortcut& shortcut) {
    if (registered_.erase(shortcut) > 0) {
        monitor_.unregisterShortcut(shortcut, kRegistrant);
    }
}

void HotKeyCenter::unregisterAllHotKeys() {
    for (const Shortcut& shortcut : registered_) {
        monitor_.unregisterShortcut(shortcut, kRegistrant);
    }
    registered_.clear();
}

}  // namespace ondrel::platform
