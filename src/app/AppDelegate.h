#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "assistant/AssistantHost.h"
#include "platform/NotificationCenter.h"
#include "platform/Observation.h"
#include "platform/gui/ApplicationDelegate.h"
#include "platform/speech/SpeechRecognizerDelegate.h"
#include "signin/Authenticator.h"

namespace ondrel {

namespace platform {
class AudioEngine;
class Popover;
class PopoverWindowController;
class Reachability;
class SpeechRecognizer;
class StatusItem;
class Timer;
class UserDefaults;
class ViewController;
class Workspace;
}  // namespace platform

class AssistantViewController;
class AssistantWindowController;
class LoginViewController;
class LoginWindowController;
class PreferencesWindowController;

// The application: owns the tray icon, its popover, the one assistant window, the
// preferences window, the sign-in views and the network monitor for the life of the
// process. At launch it picks the popover's content by the sign-in state, checks
// the token every 600 seconds, sets up the crash reporter, start at login, the
// tray icon and the global shortcuts, and shows a first-run hint once. A tray click
// or a shortcut toggles the assistant window, or, while signed out, pops up the
// sign-in menu.
//
// One per process, made after the Application. Everything runs on the main thread
// but reach(), which any thread may call.
class AppDelegate final : public platform::ApplicationDelegate,
                          public AssistantHost,
                          public platform::SpeechRecognizerDelegate {
public:
    using ReachabilityFactory = std::function<std::shared_ptr<platform::Reachability>()>;

    // `audioEngine` is the process's one engine and must outlive the delegate. The
    // network monitor comes from `makeReachability` at launch; links open through
    // `workspace`. The first form uses the internet connection's monitor and the
    // application's workspace.
    explicit AppDelegate(platform::AudioEngine& audioEngine);
    AppDelegate(platform::AudioEngine& audioEngine, ReachabilityFactory makeReachability,
                platform::Workspace& workspace);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The sign-in menu of the interface file "MainMenu", bound at construction.
    QPointer<QMenu> loginMenu;

    PreferencesWindowController& prefWindow() { return *prefWindow_; }
    // Made from their interface files at the first call and kept.
    platform::ViewController* loadingViewController();
    AssistantViewController* assistantViewController();
    LoginViewController* loginViewController();
    // Null once the application has terminated.
    AssistantWindowController* assistantWindow() override { return assistantWindow_.get(); }
    LoginWindowController* loginWindow() { return loginWindow_.get(); }
    // Null until applicationWillFinishLaunching. Any thread.
    std::shared_ptr<platform::Reachability> reach() const override;
    platform::StatusItem& statusItem() { return *statusItem_; }
    platform::Popover& popover() { return *popover_; }
    platform::UserDefaults& userDefaults() { return userDefaults_; }
    platform::PopoverWindowController& popOverController() { return *popOverController_; }
    // The spoken-command recogniser once setupHotword(true) made one.
    platform::SpeechRecognizer* speechRecognizer() { return speechRecognizer_.get(); }

    // The application's belief that the assistant window is open: set by the
    // activations that open and close it, cleared by the window's close button.
    bool isAssisViewOpen() const { return isAssisViewOpen_; }
    void setIsAssisViewOpen(bool open) override { isAssisViewOpen_ = open; }

    // "logged_in" in the user defaults; absent reads as false.
    bool isLoggedIn() const;

    // ApplicationDelegate
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    // Gives back the hot-key centre's hot keys and ends all audio, so that nothing
    // of it is left for the static teardown after the event loop.
    void applicationWillTerminate() override;

    // Sets up the global shortcuts and listens for their presses; once, at launch.
    void registerHotkey();
    // true makes, sets up and starts the spoken-command recogniser ("okay mac"),
    // when one can be made; false does nothing.
    void setupHotword(bool enable);

    // Activation by a shortcut press, which also needs the network, and by a click
    // on the tray icon; `sender` only goes on to closePopoverWithSender.
    void hotkeyPressedWithSender(const std::any& sender);
    void statusIconClickedWithSender(const std::any& sender);
    // SpeechRecognizerDelegate; the command is not looked at.
    void speechRecognizerDidRecognizeCommand(platform::SpeechRecognizer& recognizer,
                                             const std::string& command) override;
    // Tells the user when the network has gone.
    void reachabilityChangedWithNotification(const platform::NotificationCenter::Notification&);

    // The sign-in menu's actions; the sender is not read.
    void loginClick(QObject* sender = nullptr);
    void quitClick(QObject* sender = nullptr);

    void showPopoverWithSender(const std::any& sender);
    // Stops the panel's listening when the panel is the content, then closes.
    void closePopoverWithSender(const std::any& sender) override;
    void togglePopoverWithSender(const std::any& sender);
    bool isPopoverShown() const override;

    // The observer of "logged_in"; a value that is not a Boolean is ignored. A
    // sign-out removes the tokens from the Secret Store and their expiry.
    void observeValueForKeyPath(const QString& keyPath, const QVariant& newValue);
    // The assistant panel while signed in, the sign-in view while signed out. The
    // popover is neither shown nor closed.
    void setAppropriateViewControllerForLoginStatus(bool signedIn);

private:
    void loadMainMenu();
    void checkTokenTick();
    void showFirstRunHint();
    void activate(const std::any& sender, bool needsNetwork);
    void endAudio();

    platform::AudioEngine& audioEngine_;
    const ReachabilityFactory makeReachability_;
    platform::Workspace& workspace_;
    // What lambdas handed elsewhere (the timer, delayed work, the token check's
    // completion) hold to find out whether the delegate still exists.
    const std::shared_ptr<AppDelegate*> alive_;

    std::unique_ptr<QWidget> mainMenuRoot_;
    std::unique_ptr<PreferencesWindowController> prefWindow_;
    std::unique_ptr<platform::ViewController> loadingViewController_;
    std::shared_ptr<AssistantViewController> assistantViewController_;
    std::shared_ptr<AssistantWindowController> assistantWindow_;
    std::unique_ptr<LoginViewController> loginViewController_;
    std::unique_ptr<LoginWindowController> loginWindow_;
    mutable std::mutex reachMutex_;
    std::shared_ptr<platform::Reachability> reach_;
    const std::unique_ptr<platform::StatusItem> statusItem_;
    // After the view controllers, so it goes first and hands their views back.
    const std::unique_ptr<platform::Popover> popover_;
    platform::UserDefaults& userDefaults_;
    Authenticator authenticator_;
    bool isAssisViewOpen_ = false;
    std::unique_ptr<platform::PopoverWindowController> popOverController_;
    std::unique_ptr<platform::SpeechRecognizer> speechRecognizer_;

    platform::Observation loggedInObservation_;
    platform::Observation reachabilityObservation_;
    platform::Observation shortcutObservation_;
    std::shared_ptr<platform::Timer> tokenCheckTimer_;
};

}  // namespace ondrel
