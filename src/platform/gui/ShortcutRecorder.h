#pragma once

#include <QPushButton>
#include <QString>

#include "platform/Observation.h"
#include "platform/Shortcut.h"

namespace ondrel::platform {

// The control in which the user records a global shortcut: a button that shows
// the shortcut stored under its user-defaults key ("Super+F1") and, once clicked,
// takes the next key combination typed and stores it there (Shortcut::data).
// While it records it holds the keyboard, so the combination reaches it even when
// it is one of our own global shortcuts or one the window manager would take.
// Escape cancels; Backspace or Delete alone clears (key code -1). A key other than
// a function key needs Ctrl, Alt or Super with it, since it would be taken from
// every program. Leaving the control, or its being disabled, cancels.
//
// Interface files make it by the class name "ShortcutRecorder". Main thread only;
// the user defaults it follows must be written on the main thread.
class ShortcutRecorder : public QPushButton {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // The key of the standard user defaults whose shortcut it shows and records.
    void setAssociatedUserDefaultsKey(const QString& defaultsKey);
    QString associatedUserDefaultsKey() const { return defaultsKey_; }

    // Enabled exactly while the Boolean under `defaultsKey` of the standard user
    // defaults is true, from now on; an empty key ends the binding.
    void bindEnabled(const QString& defaultsKey);

    // What it shows: the stored shortcut, empty when none (or unreadable).
    Shortcut shortcut() const { return shortcut_; }
    bool isRecording() const { return recording_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggleRecording();
    void startRecording();
    void stopRecording();
    void record(const Shortcut& shortcut);
    void showStored(const QVariant& value);
    void updateText(Qt::KeyboardModifiers held = {});

    QString defaultsKey_;
    Shortcut shortcut_;
    bool recording_ = false;
    Observation shortcutObservation_;
    Observation enabledObservation_;
};

}  // namespace ondrel::platform
