/*
 * Turns two switches in the standard user defaults into live global shortcuts. Creation registers
 * fallback values, ties the recorder view to them and observes both switches; each change then
 * passes through one observer function to the setter that binds or releases the matching shortcut.
 * Both shortcuts run the same action, which posts a notification.
 */
#include "app/KSShortCut.h"

#include <QVariantMap>
#include <sstream>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutBinder.h"
#include "platform/gui/ShortcutMonitor.h"
#include "platform/gui/ShortcutRecorder.h"

namespace ondrel {

namespace {

// Tags the observations this class makes, so that it can tell them from others.
const char kContext = 0;

}  // namespace

platform::Shortcut KSShortCut::defaultCustomShortcut() {
    return platform::Shortcut(122, platform::Shortcut::Command);
}

// Asked for again on every registration and removal, so it must keep returning an equal value:
// otherwise switching off would not name the shortcut that was registered.
platform::Shortcut KSShortCut::hardcodedShortcut() {
    return platform::Shortcut(120, platform::Shortcut::Command);
}

std::shared_ptr<KSShortCut> KSShortCut::initWithView(platform::ShortcutRecorder* view) {
    // The shared_ptr must own the object before the observers are added: their first callbacks
    // reach shared_from_this(), which throws std::bad_weak_ptr without an owner.
    std::shared_ptr<KSShortCut> self(new KSShortCut);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Registered before the observers read anything: with no switch stored yet, both read true and
    // both shortcuts go live during this call.
    defaults.registerDefaults({
        {kHardcodedShortcutEnabled, true},
        {kCustomShortcutEnabled, true},
        {kCustomShortcut, defaultCustomShortcut().data()},
    });
    if (view != nullptr) {
        view->setAssociatedUserDefaultsKey(kCustomShortcut);
        view->bindEnabled(kCustomShortcutEnabled);
    }
    for (const QString& key : {kCustomShortcutEnabled, kHardcodedShortcutEnabled}) {
        // The observer holds the object: this is what keeps it alive.
        self->observations_.push_back(defaults.addObserver(
            key,
            platform::UserDefaults::ObservingOption::NewValue |
                platform::UserDefaults::ObservingOption::InitialValue,
            [self](const platform::UserDefaults::Change& change) {
                self->observeValueForKeyPath(change.key, change.newValue, &kContext);
            }));
    }
    return self;
}

KSShortCut::~KSShortCut() = default;

void KSShortCut::observeValueForKeyPath(const QString& keyPath, const QVariant& newValue,
                                        const void* context) {
    // The address is compared, not the value behind it.
    if (context != &kContext) {
        return;
    }
    // An invalid variant converts to false, so a change that carries no value switches the
    // shortcut off.
    const bool enabled = newValue.toBool();
    if (keyPath == kCustomShortcutEnabled) {
        setCustomShortcutEnabled(enabled);
    } else if (keyPath == kHardcodedShortcutEnabled) {
        setHardcodedShortcutEnabled(enabled);
    }
}

void KSShortCut::setCustomShortcutEnabled(bool enabled) {
    auto& binder = platform::ShortcutBinder::shared();
    if (enabled) {
        binder.bind(kCustomShortcut, [self = shared_from_this()] { self->playShortcutFeedback(); });
    } else {
        binder.breakBinding(kCustomShortcut);
    }
}

void KSShortCut::setHardcodedShortcutEnabled(bool enabled) {
    auto& monitor = platform::ShortcutMonitor::shared();
    if (enabled) {
        monitor.registerShortcut(hardcodedShortcut(),
                                 [self = shared_from_this()] { self->playShortcutFeedback(); });
    } else {
        monitor.unregisterShortcut(hardcodedShortcut());
    }
}

void KSShortCut::playShortcutFeedback() {
    platform::NotificationCenter::defaultCenter().post(
        kShortCutPress, QVariantMap{{QStringLiteral("hello"), QStringLiteral("hello")}});
}

std::string KSShortCut::description() const {
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // The shortcut's text comes from the binder, what is bound now, while the on and off words
    // come from the stored switches.
    const QString custom = platform::ShortcutBinder::shared().boundShortcut(kCustomShortcut).text();
    std::ostringstream out;
    out << "<KSShortCut " << static_cast<const void*>(this) << ": recordable "
        << (custom.isEmpty() ? std::string("none") : custom.toStdString()) << ", "
        << (defaults.boolForKey(kCustomShortcutEnabled) ? "on" : "off") << "; fixed "
        << hardcodedShortcut().text().toStdString() << ", "
        << (defaults.boolForKey(kHardcodedShortcutEnabled) ? "on" : "off") << ">";
    return out.str();
}

}  // namespace ondrel
