/*
 * Turns a click into a recording session and the next acceptable key combination into stored data.
 * startRecording() takes the focus and the keyboard; from then on event() routes key presses to
 * keyPressEvent(), which previews modifiers, cancels, clears, refuses or calls record(). record()
 * ends the session and writes to the user defaults, whose observer calls showStored(), so a
 * recorded value and one written elsewhere reach the button by the same path. recording_ decides
 * how key events are treated and what updateText() shows, and it stays in step with the keyboard
 * grab.
 */
#include "platform/gui/ShortcutRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "platform/UserDefaults.h"
#include "platform/gui/ShortcutMonitor.h"

namespace ondrel::platform {

namespace {

// Masks off Qt's other modifier bits. A Delete on the keypad arrives with KeypadModifier, and with
// that bit gone it still counts as Delete alone and clears.
constexpr Qt::KeyboardModifiers kRecorded =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Keys that never end a recording by themselves. The list is wider than modifierOfKey(): AltGr,
// Hyper and the lock keys are swallowed here but add nothing to the preview.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

Qt::KeyboardModifiers modifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Control:
            return Qt::ControlModifier;
        case Qt::Key_Alt:
            return Qt::AltModifier;
        case Qt::Key_Shift:
            return Qt::ShiftModifier;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return Qt::MetaModifier;
        default:
            return Qt::NoModifier;
    }
}

// The modifiers held once the event has happened. X reports the state from before
// the event, so a modifier key's own press or release is not in it yet.
Qt::KeyboardModifiers heldAfter(const QKeyEvent& event) {
    // With Ctrl down, pressing Shift reports Ctrl and gives Ctrl+Shift; releasing Shift reports
    // Ctrl+Shift and gives Ctrl.
    const Qt::KeyboardModifiers own = modifierOfKey(event.key());
    const Qt::KeyboardModifiers held = event.modifiers() & kRecorded;
    return event.type() == QEvent::KeyPress ? held | own : held & ~own;
}

// The key the event stands for: from the X keyboard map where the event came
// from the X server (so Shift+1 is 1), else from Qt's key.
int keyCodeOf(const QKeyEvent& event) {
    int keyCode = ShortcutMonitor::keyCodeForX11Keycode(event.nativeScanCode());
    // A native virtual key of 0 means the platform supplied none, so there is no keysym to look
    // up.
    if (keyCode == Shortcut::kNoKeyCode && event.nativeVirtualKey() != 0) {
        keyCode = Shortcut::keyCodeForX11Keysym(event.nativeVirtualKey());
    }
    if (keyCode == Shortcut::kNoKeyCode) {
        keyCode =
            Shortcut::keyCodeForQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    }
    return keyCode;
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Click, then press the new shortcut. Esc cancels, Backspace clears it."));
    // Wide enough for a long combination, so the layout does not jump while
    // the user records.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Super+PgDown")) +
                    fontMetrics().averageCharWidth() * 6);
    // Follows clicked and not toggled, because updateText() calls setChecked(), which would emit
    // toggled and come back here.
    connect(this, &QPushButton::clicked, this, &ShortcutRecorder::toggleRecording);
    updateText();
}

ShortcutRecorder::~ShortcutRecorder() {
    // A button destroyed while recording must hand the keyboard back; its text needs no refresh by
    // then.
    if (recording_) {
        releaseKeyboard();
    }
}

void ShortcutRecorder::setAssociatedUserDefaultsKey(const QString& defaultsKey) {
    defaultsKey_ = defaultsKey;
    // The old observation ends first, so a change under the previous key can no longer overwrite
    // what is shown. With an empty key the button still records, but record() then keeps the
    // result only in shortcut_.
    shortcutObservation_.reset();
    if (defaultsKey.isEmpty()) {
        shortcut_ = Shortcut();
        updateText();
        return;
    }
    shortcutObservation_ = UserDefaults::standard().addObserver(
        defaultsKey,
        UserDefaults::ObservingOption::NewValue | UserDefaults::ObservingOption::InitialValue,
        [self = QPointer<ShortcutRecorder>(this)](const UserDefaults::Change& change) {
            if (self != nullptr) {
                self->showStored(change.newValue);
            }
        });
}

void ShortcutRecorder::bindEnabled(const QString& defaultsKey) {
    enabledObservation_.reset();
    if (defaultsKey.isEmpty()) {
        return;
    }
    // The callback reads the flag through boolForKey() and ignores the change it is given, so the
    // first call and later ones take the same path.
    enabledObservation_ = UserDefaults::standard().addObserver(
        defaultsKey, UserDefaults::ObservingOption::InitialValue,
        [self = QPointer<ShortcutRecorder>(this), defaultsKey](const UserDefaults::Change&) {
            if (self != nullptr) {
                self->setEnabled(UserDefaults::standard().boolForKey(defaultsKey));
            }
        });
}

void ShortcutRecorder::showStored(const QVariant& value) {
    // The binder reports a value that does not read; here it just shows as none.
    std::optional<Shortcut> stored;
    // A value of another type shows as none, just like data that fromData() cannot read.
    if (value.typeId() == QMetaType::QByteArray) {
        stored = Shortcut::fromData(value.toByteArray());
    }
    shortcut_ = stored.value_or(Shortcut());
    updateText();
}

void ShortcutRecorder::updateText(Qt::KeyboardModifiers held) {
    if (recording_) {
        // A shortcut without a key, built only to spell out the modifiers held so far.
        const QString prefix =
            Shortcut(Shortcut::kNoKeyCode, Shortcut::modifierFlagsForQtModifiers(held.toInt()))
                .modifiersText();
        setText(prefix.isEmpty() ? tr("Press a shortcut…") : prefix + QStringLiteral("…"));
    } else {
        setText(shortcut_.isEmpty() ? tr("None") : shortcut_.text());
    }
    // A click has already flipped the checkable button's own state; this brings it back in line
    // with recording_.
    setChecked(recording_);
}

void ShortcutRecorder::toggleRecording() {
    if (recording_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void ShortcutRecorder::startRecording() {
    if (recording_ || !isEnabled()) {
        // The refused start still refreshes the button, since the click may have left it checked.
        updateText();
        return;
    }
    recording_ = true;
    setFocus(Qt::OtherFocusReason);
    // Holding the keyboard keeps our own global shortcuts, and the window
    // manager's, from taking the combination the user is typing.
    grabKeyboard();
    updateText();
}

void ShortcutRecorder::stopRecording() {
    // Focus loss, hiding, disabling and record() all end up here, whether or not a session is
    // running, so the keyboard is released only when this button took it.
    if (!recording_) {
        return;
    }
    recording_ = false;
    releaseKeyboard();
    updateText();
}

void ShortcutRecorder::record(const Shortcut& shortcut) {
    // Recording ends before the new value is set and stored, so every updateText() that follows
    // shows a shortcut and not the prompt.
    stopRecording();
    shortcut_ = shortcut;
    if (!defaultsKey_.isEmpty()) {
        // Our observer shows what is stored.
        UserDefaults::standard().setData(defaultsKey_, shortcut.data());
    }
    updateText();
}

bool ShortcutRecorder::event(QEvent* event) {
    // Tab would move the focus away instead of being recorded.
    if (recording_ && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press, so a menu or
        // window shortcut with the same combination does not fire.
        event->accept();
        return true;
    }
    return QPushButton::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isModifierKey(event->key())) {
        updateText(heldAfter(*event));
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kRecorded;
    // Only the bare keys cancel or clear. Ctrl+Escape or Alt+Backspace goes on and can be
    // recorded.
    if (modifiers == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape) {
            stopRecording();
            return;
        }
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            record(Shortcut());
            return;
        }
    }
    const Shortcut shortcut(keyCodeOf(*event),
                            Shortcut::modifierFlagsForQtModifiers(modifiers.toInt()));
    // Shift does not count as a guard: Shift+A is refused, while Ctrl+Shift+A and Shift+F5 pass.
    const bool guarded = (shortcut.modifierFlags() &
                          (Shortcut::Control | Shortcut::Option | Shortcut::Command)) != 0;
    if (shortcut.isEmpty() || (!guarded && !shortcut.isFunctionKey())) {
        QApplication::beep();
        // Recording goes on after a refusal, so the user can try another combination at once.
        updateText(modifiers);
        return;
    }
    record(shortcut);
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event) {
    if (!recording_) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    updateText(heldAfter(*event));
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stopRecording();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
    stopRecording();
    QPushButton::hideEvent(event);
}

void ShortcutRecorder::changeEvent(QEvent* event) {
    // Also reached through bindEnabled(), when its flag turns false during a recording.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        stopRecording();
    }
    QPushButton::changeEvent(event);
}

}  // namespace ondrel::platform
