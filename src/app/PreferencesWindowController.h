#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/gui/ShortcutRecorder.h"
#include "platform/gui/WindowController.h"

namespace ondrel {

namespace platform {
class Workspace;
}

// The preferences window, from the interface file "PreferencesWindow": the General
// tab (the recordable shortcut, start at login) and the About tab (icon, name,
// version, copyright, four web pages). The window loads on the first showWindow()
// or window(); the outlets are empty before. Closing only hides it. Main thread
// only: loading, the actions and everything they call.
class PreferencesWindowController : public platform::WindowController {
public:
    // The start-at-login switch in the standard user defaults, also applied at
    // every launch.
    static inline const QString kRunAtLaunchEnable = QStringLiteral("RunAtLaunchEnable");

    // Links go to the application's workspace; the Application must exist.
    PreferencesWindowController();
    explicit PreferencesWindowController(platform::Workspace& workspace);
    ~PreferencesWindowController() override;

    // Bound when the window loads.
    QPointer<platform::ShortcutRecorder> shortcutView;
    QPointer<QLabel> appCopyright;
    QPointer<QLabel> appVersion;
    QPointer<QLabel> appName;
    QPointer<QLabel> appIconImage;
    QPointer<QWidget> generalVIew;
    QPointer<QWidget> aboutView;
    QPointer<QCheckBox> runAtLaunchCheckBox;

    // The interface's actions; the sender is not read.
    void GeneralTabClick(QObject* sender = nullptr);
    void AboutTabClick(QObject* sender = nullptr);
    void FAQClick(QObject* sender = nullptr);
    void FanPageClick(QObject* sender = nullptr);
    void TwitterClick(QObject* sender = nullptr);
    // Stores "RunAtLaunchEnable" from the check box and writes or removes the
    // autostart entry to match.
    void runAtLaunchStateChanged(QObject* sender = nullptr);
    void MorvaneClick(QObject* sender = nullptr);

protected:
    void bindOutlets() override;
    void windowDidLoad() override;

private:
    void showAboutData();
    void openLink(const char* address);

    platform::Workspace& workspace_;
    // The two tab buttons, which show the tab in force.
    QPointer<QAbstractButton> generalTabButton_;
    QPointer<QAbstractButton> aboutTabButton_;
};

}  // namespace ondrel
