/*
 * Runs the tray application from launch to shutdown: the two launch callbacks wire up the
 * observers, the token timer, the tray icon and the shortcut, and from then on work arrives as
 * callbacks. Sign-in state comes from the stored logged-in flag and from the token check, and both
 * end in setAppropriateViewControllerForLoginStatus, which swaps the popover's content. Tray
 * clicks and shortcut presses meet in activate, which works on the assistant window or the sign-in
 * menu. On termination the sources of callbacks are cut off first, and then audio and views are
 * taken down in a fixed order.
 */
#include "app/AppDelegate.h"

#include <QAction>

#include "OndrelSettings.h"
#include "app/KSShortCut.h"
#include "app/PreferencesWindowController.h"
#include "app/popOverView.h"
#include "assistant/AssistantViewController.h"
#include "assistant/AssistantWindowController.h"
#include "platform/Bundle.h"
#include "platform/CrashReporter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/Reachability.h"
#include "platform/SecretStore.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/gui/Alert.h"
#include "platform/gui/Application.h"
#include "platform/gui/HotKeyCenter.h"
#include "platform/gui/Image.h"
#include "platform/gui/Popover.h"
#include "platform/gui/PopoverWindowController.h"
#include "platform/gui/StatusItem.h"
#include "platform/gui/ViewController.h"
#include "platform/speech/SpeechRecognizer.h"
#include "service/Constants.h"
#include "signin/LoginViewController.h"
#include "signin/LoginWindowController.h"

namespace ondrel {

namespace {

// Reads the other way round from its name: absent or false means the hint has not been shown yet,
// and showFirstRunHint stores true.
const QString kIsFirstTime = QStringLiteral("isFirstTime");
const QString kCrashOnExceptions = QStringLiteral("NSApplicationCrashOnExceptions");

// In seconds, like the two below: a token check every ten minutes, the hint up for five seconds,
// and a fifth of a second between showing the assistant window and listening.
constexpr double kTokenCheckInterval = 600.0;
constexpr double kHintSeconds = 5.0;
constexpr double kListeningDelay = 0.2;

}  // namespace

AppDelegate::AppDelegate(platform::AudioEngine& audioEngine)
    : AppDelegate(audioEngine, &platform::Reachability::forInternetConnection,
                  platform::Application::shared()->workspace()) {}

// Members are built in the order the class declares them, whatever the order written here.
// workspace_ is declared before prefWindow_, which is handed it.
AppDelegate::AppDelegate(platform::AudioEngine& audioEngine, ReachabilityFactory makeReachability,
                         platform::Workspace& workspace)
    : audioEngine_(audioEngine),
      makeReachability_(std::move(makeReachability)),
      workspace_(workspace),
      alive_(std::make_shared<AppDelegate*>(this)),
      prefWindow_(std::make_unique<PreferencesWindowController>(workspace_)),
      loginWindow_(std::make_unique<LoginWindowController>()),
      statusItem_(std::make_unique<platform::StatusItem>()),
      popover_(std::make_unique<platform::Popover>()),
      userDefaults_(platform::UserDefaults::standard()),
      popOverController_(std::make_unique<platform::PopoverWindowController>()) {
    // The assistant window refers to this object as its host, so it is made once
    // the members it may ask for exist.
    assistantWindow_ = AssistantWindowController::create(audioEngine_, *this);
    loadMainMenu();
}

AppDelegate::~AppDelegate() {
    // Null when applicationWillFinishLaunching never ran. The timer is shared, so dropping this
    // reference alone need not stop it.
    if (tokenCheckTimer_) {
        tokenCheckTimer_->invalidate();
    }
}

void AppDelegate::loadMainMenu() {
    platform::Application* application = platform::Application::shared();
    mainMenuRoot_ = application->interfaceLoader().load("MainMenu");
    platform::InterfaceLoader::bindOutlet(mainMenuRoot_.get(), loginMenu, "loginMenu", "MainMenu");
    // A further menu item needs only a row here: its object name in the interface file and a
    // method that takes the sender.
    const std::pair<const char*, void (AppDelegate::*)(QObject*)> actions[] = {
        {"signInItem", &AppDelegate::loginClick},
        {"quitItem", &AppDelegate::quitClick},
    };
    for (const auto& [name, action] : actions) {
        QPointer<QAction> item = mainMenuRoot_ != nullptr
                                     ? mainMenuRoot_->findChild<QAction*>(QString::fromLatin1(name))
                                     : nullptr;
        // An item that cannot be found is logged and skipped, so the other one still works.
        if (item == nullptr) {
            platform::log(std::string("Interface file \"MainMenu\" has no item ") + name);
            continue;
        }
        // The item is also the context of the connection, so the connection ends with the item.
        // That keeps both captured pointers valid: the signal comes from the item itself, and the
        // item sits under mainMenuRoot_, which this object owns.
        QObject::connect(item, &QAction::triggered, item,
                         [this, action, sender = item.data()] { (this->*action)(sender); });
    }
}

platform::ViewController* AppDelegate::loadingViewController() {
    if (!loadingViewController_) {
        loadingViewController_ = std::make_unique<platform::ViewController>("LoadingView");
    }
    return loadingViewController_.get();
}

AssistantViewController* AppDelegate::assistantViewController() {
    // A call after endAudio would make a new panel on an engine already shut down.
    // applicationWillTerminate therefore drops the logged-in observer and stops the timer before
    // it calls endAudio.
    if (!assistantViewController_) {
        assistantViewController_ = AssistantViewController::create(audioEngine_, *this);
    }
    return assistantViewController_.get();
}

LoginViewController* AppDelegate::loginViewController() {
    if (!loginViewController_) {
        loginViewController_ = std::make_unique<LoginViewController>("LoginView");
    }
    return loginViewController_.get();
}

std::shared_ptr<platform::Reachability> AppDelegate::reach() const {
    // The copy is made under the lock and shares ownership, so a caller on another thread can go
    // on using the monitor even if reach_ changes meanwhile.
    std::lock_guard lock(reachMutex_);
    return reach_;
}

bool AppDelegate::isLoggedIn() const {
    return userDefaults_.boolForKey(Constants::loggedInKey);
}

// --- launch ---------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching() {
    // The loading view stands in until the first token check answers or the logged-in flag
    // changes.
    popover_->setContentViewController(loadingViewController());

    // Registered before the first token check below, so a change of the flag during that check is
    // already seen.
    loggedInObservation_ = userDefaults_.addObserver(
        Constants::loggedInKey, platform::UserDefaults::ObservingOption::NewValue,
        [this](const platform::UserDefaults::Change& change) {
            observeValueForKeyPath(change.key, change.newValue);
        });

    std::shared_ptr<platform::Reachability> monitor = makeReachability_();
    {
        // The lock covers just the assignment, so reach() on another thread never waits for the
        // factory or for the monitor to start.
        std::lock_guard lock(reachMutex_);
        reach_ = monitor;
    }
    // The factory may return null. Then no loss of network is announced, and activate treats a
    // shortcut press as offline.
    if (monitor) {
        // The setting and the observer are in place before startNotifier, so the first change it
        // reports finds both.
        monitor->setReachableOnWWAN(false);
        reachabilityObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
            platform::Reachability::changedNotification,
            [this](const platform::NotificationCenter::Notification& notification) {
                reachabilityChangedWithNotification(notification);
            });
        monitor->startNotifier();
    }

    // alive_ owns a pointer to the delegate and not the delegate itself, so a successful lock
    // proves that it exists but does not keep it alive. This is enough because the callbacks and
    // the destruction share the main thread.
    std::weak_ptr<AppDelegate*> weak = alive_;
    tokenCheckTimer_ = platform::Timer::scheduledRepeating(kTokenCheckInterval, [weak] {
        if (auto self = weak.lock()) {
            (*self)->checkTokenTick();
        }
    });
    // The repeating timer falls due only after a full interval; without this call the loading view
    // could stay for ten minutes.
    tokenCheckTimer_->fire();
}

void AppDelegate::checkTokenTick() {
    platform::log("About to check refresh");
    std::weak_ptr<AppDelegate*> weak = alive_;
    // The answer may come after the delegate is gone, hence the weak handle. It only picks the
    // popover's content here: the logged-in flag is not written.
    authenticator_.checkToken([weak](bool signedIn) {
        if (auto self = weak.lock()) {
            (*self)->setAppropriateViewControllerForLoginStatus(signedIn);
        }
    });
}

void AppDelegate::applicationDidFinishLaunching() {
    // Registered before it is read just below. A registered default counts only where nothing is
    // stored, so the crash reporter gets true unless the user defaults hold false.
    userDefaults_.registerDefaults({{kCrashOnExceptions, true}});
    platform::CrashReporter::start(settings::kVersion,
                                   userDefaults_.boolForKey(kCrashOnExceptions));

    const QString loginItem = QString::fromUtf8(settings::kLoginItemIdentifier);
    const QString& runAtLaunch = PreferencesWindowController::kRunAtLaunchEnable;
    // A choice never made comes back as an invalid QVariant and turns start at login off. A stored
    // choice is applied again at each launch, so the user defaults decide and not the state the
    // login item was left in.
    if (!userDefaults_.objectForKey(runAtLaunch).isValid()) {
        platform::LoginItem::setEnabled(loginItem, false);
    } else {
        platform::LoginItem::setEnabled(loginItem, userDefaults_.boolForKey(runAtLaunch));
    }

    statusItem_->setImage(platform::Image::named("statusIcon"), true);
    statusItem_->setAction([this](QObject* sender) { statusIconClickedWithSender(sender); });

    registerHotkey();

    if (!userDefaults_.boolForKey(kIsFirstTime)) {
        showFirstRunHint();
    } else {
        platform::log("Not First Time");
    }
}

void AppDelegate::showFirstRunHint() {
    // Replaces the controller without content made in the constructor. popOverController_ is never
    // null, so other methods call closePopover on it without a test, whether or not there was a
    // hint.
    popOverController_ =
        std::make_unique<platform::PopoverWindowController>(std::make_unique<popOverView>());
    popOverController_->presentPopoverFromRect(statusItem_->buttonBounds(),
                                               platform::PopoverArrowDirection::up);
    // The tray may place the icon only after launch, and move it when other icons
    // come and go: the hint follows it while it is up.
    QObject::connect(statusItem_.get(), &platform::StatusItem::buttonBoundsChanged,
                     popOverController_.get(), [this] {
                         // Without this test, a tray icon that moves after the hint has closed
                         // would bring the hint back.
                         if (popOverController_->isShown()) {
                             popOverController_->presentPopoverFromRect(
                                 statusItem_->buttonBounds(), platform::PopoverArrowDirection::up);
                         }
                     });
    // Stored as soon as the hint is up and not when it closes, so quitting within the five seconds
    // still counts as having seen it.
    userDefaults_.setBool(kIsFirstTime, true);
    userDefaults_.synchronize();
    std::weak_ptr<AppDelegate*> weak = alive_;
    platform::Dispatch::mainAsyncAfter(kHintSeconds, [weak] {
        if (auto self = weak.lock()) {
            (*self)->popOverController_->closePopover();
        }
    });
}

void AppDelegate::registerHotkey() {
    const std::shared_ptr<KSShortCut> shortcut =
        KSShortCut::initWithView(prefWindow_->shortcutView);
    platform::log(shortcut->description());
    // Presses arrive as notifications and not as calls on the shortcut object. They reach this
    // delegate for as long as shortcutObservation_ is held.
    shortcutObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
        KSShortCut::kShortCutPress,
        [this](const platform::NotificationCenter::Notification& notification) {
            hotkeyPressedWithSender(notification);
        });
}

// --- sign-in state ----------------------------------------------------------------------

void AppDelegate::observeValueForKeyPath(const QString& /*keyPath*/, const QVariant& newValue) {
    // An invalid value, or one of another type such as the integer 1, stops here: it neither
    // switches the view nor costs the user the stored tokens.
    if (!newValue.isValid() || newValue.typeId() != QMetaType::Bool) {
        return;
    }
    const bool signedIn = newValue.toBool();
    setAppropriateViewControllerForLoginStatus(signedIn);
    if (!signedIn) {
        // Only an observed false gets this far. A false from checkTokenTick goes straight to the
        // view switch and does not pass through here. Removing the expiry does not call this
        // observer again, since it watches the logged-in key alone.
        const auto secrets = platform::SecretStore::current();
        secrets->remove(Constants::authTokenKey);
        secrets->remove(Constants::refreshTokenKey);
        userDefaults_.removeObjectForKey(Constants::expiresInKey);
    }
}

void AppDelegate::setAppropriateViewControllerForLoginStatus(bool signedIn) {
    // Each token check may repeat the same answer; the popover is then handed the same kept
    // controller again.
    if (signedIn) {
        popover_->setContentViewController(assistantViewController());
    } else {
        popover_->setContentViewController(loginViewController());
    }
}

// --- activation -------------------------------------------------------------------------

void AppDelegate::hotkeyPressedWithSender(const std::any& sender) {
    activate(sender, true);
}

void AppDelegate::statusIconClickedWithSender(const std::any& sender) {
    activate(sender, false);
}

// The tests come first and return before any state changes: terminated, no audio input, no
// network. What follows is a toggle. Signed in with the window closed, one click sets
// isAssisViewOpen_ and shows the window, with listening due 0.2 seconds later; the next click
// clears the flag and closes it. Signed out, the flag stays as it is and the menu pops up.
void AppDelegate::activate(const std::any& sender, bool needsNetwork) {
    if (!assistantWindow_) {
        return;  // terminated
    }
    // Asked anew at each activation, so a microphone attached since the last attempt counts.
    if (audioEngine_.inputDevices().empty()) {
        platform::Alert alert;
        alert.setAlertStyle(platform::AlertStyle::critical);
        alert.setMessageText(QStringLiteral("Google Assistant"));
        alert.setInformativeText(
            QStringLiteral("Please attach Audio Input device to start with Google Assistant"));
        alert.runModal();
        return;
    }
    // A tray click skips this test, so it opens the window or the menu even when offline.
    if (needsNetwork) {
        const std::shared_ptr<platform::Reachability> monitor = reach();
        if (!monitor || !monitor->isReachable()) {
            platform::Alert alert;
            alert.setAlertStyle(platform::AlertStyle::warning);
            alert.setMessageText(QStringLiteral("Google Assistant Alert"));
            alert.setInformativeText(QStringLiteral(
                "You are not connected to internet, Please connect to use Assistant."));
            alert.addButtonWithTitle(QStringLiteral("OK"));
            alert.runModal();
            return;
        }
    }
    // The popover gives way to the window or the menu. Closing it through closePopoverWithSender
    // also stops the panel, which would otherwise go on listening beside the window.
    if (popover_->isShown()) {
        closePopoverWithSender(sender);
    }
    if (isLoggedIn()) {
        // The flag decides, not the window's real state. Whatever else closes the window must call
        // setIsAssisViewOpen(false), or the next activation would close a closed window and the
        // user would have to activate twice.
        if (!isAssisViewOpen_) {
            isAssisViewOpen_ = true;
            assistantWindow_->showWindow(nullptr);
            // Not cancelled when the window closes again meanwhile.
            std::weak_ptr<AssistantWindowController> window = assistantWindow_;
            // The weak pointer keeps this pending work from holding the window alive past endAudio
            // or from calling into a destroyed one.
            platform::Dispatch::mainAsyncAfter(kListeningDelay, [window] {
                if (auto shown = window.lock()) {
                    shown->startListening();
                }
            });
        } else {
            isAssisViewOpen_ = false;
            assistantWindow_->close();
        }
        return;
    }
    if (loginMenu != nullptr) {
        // The menu takes the focus from the hint, which would close the hint, and a
        // window closing under a menu that has just opened closes the menu too. The
        // user has found the icon the hint points at, so the hint goes first.
        popOverController_->closePopover();
        // The menu is attached just around the pop-up, so that afterwards the icon is left with
        // its click action alone.
        statusItem_->setMenu(loginMenu);
        statusItem_->popUpStatusItemMenu(loginMenu);
        statusItem_->setMenu(nullptr);
    }
}

void AppDelegate::setupHotword(bool enable) {
    if (!enable) {
        return;
    }
    // Set up through a local and stored only once started, so a failed create leaves
    // speechRecognizer_ as it was. The delegate is set before listening starts, so that no early
    // command is lost.
    std::unique_ptr<platform::SpeechRecognizer> recognizer =
        platform::SpeechRecognizer::create(audioEngine_);
    if (!recognizer) {
        return;
    }
    recognizer->setCommands({"okay mac"});
    recognizer->setBlocksOtherRecognizers(true);
    recognizer->setListensInForegroundOnly(false);
    recognizer->setDelegate(this);
    recognizer->startListening();
    speechRecognizer_ = std::move(recognizer);
}

void AppDelegate::speechRecognizerDidRecognizeCommand(platform::SpeechRecognizer& recognizer,
                                                      const std::string& /*command*/) {
    if (!popover_->isShown()) {
        showPopoverWithSender(&recognizer);
    }
    // Null while the loading or the sign-in view is the content; the command then only shows the
    // popover. The isListening test keeps a repeated command from starting the panel twice.
    auto* panel = dynamic_cast<AssistantViewController*>(popover_->contentViewController());
    if (isLoggedIn() && panel != nullptr && !panel->isListening()) {
        panel->startListening();
    }
}

void AppDelegate::reachabilityChangedWithNotification(
    const platform::NotificationCenter::Notification& /*notification*/) {
    const std::shared_ptr<platform::Reachability> monitor = reach();
    // Changes for the better are notified too, so the alert is left for the case where neither
    // kind of connection remains. A missing monitor means nothing to report here, whereas activate
    // takes it as offline.
    if (!monitor || monitor->isReachableViaWiFi() || monitor->isReachableViaWWAN()) {
        return;
    }
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Network is not available."));
    alert.setInformativeText(QStringLiteral(
        "Please check your internet connection and make sure internet connection is working "
        "properly."));
    alert.runModal();
}

// --- the sign-in menu ---------------------------------------------------------------------

void AppDelegate::loginClick(QObject* /*sender*/) {
    // The assignment destroys the previous controller, so a second click starts the sign-in afresh
    // instead of leaving two controllers.
    loginWindow_ = std::make_unique<LoginWindowController>();
    loginWindow_->showWindow(nullptr);
}

void AppDelegate::quitClick(QObject* /*sender*/) {
    platform::Application::shared()->terminate();
}

// --- the popover --------------------------------------------------------------------------

void AppDelegate::showPopoverWithSender(const std::any& /*sender*/) {
    // Without a button there is no rectangle to attach the popover to. It then stays hidden, and
    // the caller is not told.
    if (statusItem_->hasButton()) {
        popover_->showRelativeToRect(statusItem_->buttonBounds(), platform::RectEdge::minY);
    }
}

void AppDelegate::closePopoverWithSender(const std::any& /*sender*/) {
    // The cast gives null for the loading and sign-in views, which have no listening to stop. The
    // panel outlives the closing, so it has to be stopped explicitly.
    if (auto* panel = dynamic_cast<AssistantViewController*>(popover_->contentViewController())) {
        panel->stopListening();
    }
    popover_->performClose(nullptr);
}

void AppDelegate::togglePopoverWithSender(const std::any& sender) {
    if (popover_->isShown()) {
        closePopoverWithSender(sender);
    } else {
        showPopoverWithSender(sender);
    }
}

bool AppDelegate::isPopoverShown() const {
    return popover_->isShown();
}

// --- termination --------------------------------------------------------------------------

void AppDelegate::applicationWillTerminate() {
    platform::HotKeyCenter::shared().unregisterAllHotKeys();
    // Nothing may start anything now: the event loop ends as soon as this returns.
    shortcutObservation_.reset();
    reachabilityObservation_.reset();
    loggedInObservation_.reset();
    if (tokenCheckTimer_) {
        tokenCheckTimer_->invalidate();
    }
    statusItem_->setAction(nullptr);
    // Comes after the observers, the timer and the click action are cut off, because it destroys
    // the objects their callbacks use.
    endAudio();
}

void AppDelegate::endAudio() {
    // The order matters: the recogniser made on the engine goes first, then the engine stops, and
    // the panel and window shut down while both still exist. The engine's own shutdown and that of
    // playback wait until the views are destroyed.
    speechRecognizer_.reset();
    audioEngine_.stop();
    if (assistantViewController_) {
        assistantViewController_->shutdown();
    }
    if (assistantWindow_) {
        assistantWindow_->shutdown();
    }
    // The views go while the event loop and the sound server connection still
    // exist; their plots tap the engine and their pages run in the web engine.
    popover_->setContentViewController(nullptr);
    popover_->performClose(nullptr);
    popOverController_->closePopover();
    assistantViewController_.reset();
    // activate reads this null as the sign of termination and returns at once.
    assistantWindow_.reset();
    loginViewController_.reset();
    loginWindow_.reset();
    loadingViewController_.reset();
    audioEngine_.shutdown();
    platform::AudioPlayer::shutdownPlayback();
}

}  // namespace ondrel
