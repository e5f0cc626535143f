#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Observation.h"
#include "platform/Shortcut.h"

namespace ondrel {

namespace platform {
class ShortcutRecorder;
}

// The program's two global shortcuts: the recordable one (Super+F1 until the user
// records another, stored under "customShortcut") and the fixed one (Super+F2).
// A press of either posts "ShortCutPress" on the default notification centre.
// Each follows its switch in the standard user defaults, "customShortcutEnabled"
// and "hardcodedShortcutEnabled", from the moment the object is made.
//
// Who keeps it: nobody needs to. The user-defaults observations of the two
// switches and the actions it hands to the binder and the monitor each hold a
// shared_ptr to it, so it lives while any of them is registered; the defaults
// never end those observations, so in practice it lives until the process ends.
// It holds its observations' handles (which refer to the defaults weakly), so
// nothing of it refers back to itself strongly.
//
// However many exist, a press posts once: the binder keeps one action per key and
// the monitor one hot key per shortcut, and the last one made holds them.
//
// Main thread only: made there, and the switches must be written there.
class KSShortCut : public std::enable_shared_from_this<KSShortCut> {
public:
    static inline const QString kShortCutPress = QStringLiteral("ShortCutPress");
    static inline const QString kCustomShortcut = QStringLiteral("customShortcut");
    static inline const QString kCustomShortcutEnabled = QStringLiteral("customShortcutEnabled");
    static inline const QString kHardcodedShortcutEnabled =
        QStringLiteral("hardcodedShortcutEnabled");

    // Super+F1 and Super+F2.
    static platform::Shortcut defaultCustomShortcut();
    static platform::Shortcut hardcodedShortcut();

    // Registers the defaults of the three settings, ties `view` (may be null) to
    // "customShortcut" and its enabled state to "customShortcutEnabled", and
    // applies both switches at once, before it returns.
    static std::shared_ptr<KSShortCut> initWithView(platform::ShortcutRecorder* view);

    ~KSShortCut();
    KSShortCut(const KSShortCut&) = delete;
    KSShortCut& operator=(const KSShortCut&) = delete;

    // Posts "ShortCutPress" with the object {"hello": "hello"}; the action of
    // both shortcuts.
    void playShortcutFeedback();
    void setCustomShortcutEnabled(bool enabled);
    void setHardcodedShortcutEnabled(bool enabled);

    // The switches' observer; a change carrying another context is not ours and
    // is left alone.
    void observeValueForKeyPath(const QString& keyPath, const QVariant& newValue,
                                const void* context);

    // Kept for whoever sets it; this class never calls it.
    const std::function<void()>& onShortcutPress() const { return onShortcutPress_; }
    void setOnShortcutPress(std::function<void()> onShortcutPress) {
        onShortcutPress_ = std::move(onShortcutPress);
    }

    // One line for the log: the object and what its settings say now.
    std::string description() const;

private:
    KSShortCut() = default;

    std::function<void()> onShortcutPress_;
    std::vector<platform::Observation> observations_;
};

}  // namespace ondrel
