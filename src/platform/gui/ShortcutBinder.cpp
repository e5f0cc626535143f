/*
 * Keeps hot keys in step with shortcuts stored in the user defaults. bind() records the action and
 * observes the key; the initial call and later changes go through follow(), which reads the value,
 * drops the old registration if the shortcut differs and registers the new one. Each binding has a
 * registrant name of its own, so it can replace or remove its registration without disturbing
 * others that hold the same shortcut.
 */
#include "platform/gui/ShortcutBinder.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutMonitor.h"

namespace ondrel::platform {

ShortcutBinder& ShortcutBinder::shared() {
    static auto* binder = new ShortcutBinder(ShortcutMonitor::shared());
    return *binder;
}

ShortcutBinder::ShortcutBinder(ShortcutMonitor& monitor) : monitor_(monitor) {}

ShortcutBinder::~ShortcutBinder() {
    for (auto& [key, binding] : bindings_) {
        // The observation ends first, so no change can reach follow() and register the shortcut
        // again after it is given up.
        binding.observation.reset();
        monitor_.unregisterShortcut(binding.shortcut, registrantFor(key));
    }
}

QString ShortcutBinder::registrantFor(const QString& defaultsKey) {
    return QStringLiteral("binding:") + defaultsKey;
}

void ShortcutBinder::bind(const QString& defaultsKey, Action action) {
    // The entry must exist, with its action set, before observing starts, because follow() looks
    // the key up and ignores one it does not find. Binding again reuses the entry and so keeps its
    // shortcut and the last bad value reported.
    Binding& binding = bindings_[defaultsKey];
    binding.action = std::make_shared<const Action>(std::move(action));
    // Observed afresh on the standard defaults in force now; the initial call
    // registers the stored shortcut with the new action.
    binding.observation = UserDefaults::standard().addObserver(
        defaultsKey,
        UserDefaults::ObservingOption::NewValue | UserDefaults::ObservingOption::InitialValue,
        [this, defaultsKey](const UserDefaults::Change& change) {
            follow(defaultsKey, change.newValue);
        });
}

void ShortcutBinder::breakBinding(const QString& defaultsKey) {
    const auto it = bindings_.find(defaultsKey);
    if (it == bindings_.end()) {
        return;
    }
    monitor_.unregisterShortcut(it->second.shortcut, registrantFor(defaultsKey));
    bindings_.erase(it);
}

Shortcut ShortcutBinder::boundShortcut(const QString& defaultsKey) const {
    const auto it = bindings_.find(defaultsKey);
    return it != bindings_.end() ? it->second.shortcut : Shortcut();
}

void ShortcutBinder::follow(const QString& defaultsKey, const QVariant& value) {
    const auto it = bindings_.find(defaultsKey);
    if (it == bindings_.end()) {
        return;
    }
    Binding& binding = it->second;
    // Stays empty when the key has no value or an unreadable one. Registering an empty shortcut
    // does nothing, so such a binding ends up without a hot key.
    Shortcut next;
    if (value.isValid()) {
        const bool isData = value.typeId() == QMetaType::QByteArray;
        const QByteArray bytes = isData ? value.toByteArray() : value.toString().toUtf8();
        QString error = QStringLiteral("it is not data");
        const std::optional<Shortcut> read =
            isData ? Shortcut::fromData(bytes, &error) : std::nullopt;
        if (read) {
            next = *read;
            // A good value clears the memory, so the same bad value is logged again if it comes
            // back later.
            binding.reportedBad.reset();
        } else if (binding.reportedBad != bytes) {
            // Once per bad value, however often the binding is made again.
            binding.reportedBad = bytes;
            log("The shortcut stored under \"" + defaultsKey.toStdString() + "\" cannot be read (" +
                error.toStdString() + "); it counts as none until a new one is recorded");
        }
    }
    const QString registrant = registrantFor(defaultsKey);
    // An unchanged shortcut is not unregistered, which could release the grab for a moment and let
    // another program take it; registering again just replaces this registrant's action.
    if (binding.shortcut != next) {
        monitor_.unregisterShortcut(binding.shortcut, registrant);
    }
    binding.shortcut = next;
    // The lambda shares ownership of the action, so a call already queued stays valid when the key
    // is bound anew or its binding is broken.
    monitor_.registerShortcut(
        next, [action = binding.action] { (*action)(); }, registrant);
}

}  // namespace ondrel::platform
