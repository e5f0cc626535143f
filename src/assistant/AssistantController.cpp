/*
 * Runs the shared part of a voice assistant window: it binds the widgets of an interface file,
 * passes microphone frames to the current API turn and plays the reply. beginTurn() opens a turn,
 * sendAudioFrame() feeds it and stopListening() ends its audio. The current turn is a shared
 * pointer behind a mutex, because more than one thread may ask for it, and callers work on their
 * own copy of the pointer. Control and label changes that follow from a turn are queued to the
 * main thread. shutdown() sets a flag that refuses new turns and replies, then takes the parts
 * down.
 */
#include "assistant/AssistantController.h"

#include <QAction>
#include <QCoreApplication>
#include <QPalette>
#include <QThread>
#include <cmath>
#include <utility>

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Alert.h"
#include "platform/gui/Application.h"
#include "platform/gui/Image.h"
#include "platform/gui/InterfaceLoader.h"
#include "platform/gui/TemplateIconEngine.h"
#include "service/Constants.h"

namespace ondrel {

namespace {

// Accepts null, so callers can pass widgets that a given interface file may not have.
void setShown(QWidget* widget, bool shown) {
    if (widget != nullptr) {
        widget->setVisible(shown);
    }
}

}  // namespace

const QString AssistantController::kPromptText = QStringLiteral("What's on your mind?");

// Quotes the text with its first letter raised: what time is it becomes "What time is it". Empty
// text gives just the two quotation marks.
QString quotedRequestText(const QString& text) {
    QString shown = text;
    // A surrogate is half of a character and has no title case by itself, so such text keeps its
    // first character as it is.
    if (!shown.isEmpty() && !shown.front().isSurrogate()) {
        shown.front() = QChar(QChar::toTitleCase(shown.front().unicode()));
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Both windows are made through their default constructors, which ask the shared Application for
// its workspace, so the Application must exist before this controller does.
AssistantController::AssistantController(platform::AudioEngine& engine, AssistantHost& host,
                                         std::string nibName)
    : settingsWindow(std::make_unique<PreferencesWindowController>()),
      helpWindow(std::make_unique<HelpWindow>()),
      engine_(engine),
      host_(host),
      nibName_(std::move(nibName)),
      capture_(engine, *this),
      playback_(*this) {}

AssistantController::~AssistantController() = default;

// any_cast matches the exact stored type, so a sender held as, say, QAbstractButton* is not
// recognised and gives null, as an empty one does. Senders must be stored as QObject* or QWidget*.
QObject* AssistantController::senderObject(const std::any& sender) {
    if (const auto* object = std::any_cast<QObject*>(&sender)) {
        return *object;
    }
    if (const auto* widget = std::any_cast<QWidget*>(&sender)) {
        return *widget;
    }
    return nullptr;
}

void AssistantController::destroyOnMainThread(AssistantController* controller) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no main event loop to hand the deletion to, so it
    // happens here.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        delete controller;
        return;
    }
    // The last holder was a turn's thread (a drain, the playback end); widgets go
    // on the main thread only.
    platform::Dispatch::mainAsync([controller] { delete controller; });
}

bool AssistantController::isListening() const {
    return capture_.isListening();
}

void AssistantController::bindSharedOutlets(QWidget* root, const QColor& glyphColor) {
    using platform::InterfaceLoader;
    InterfaceLoader::bindOutlet(root, myWebview, "myWebview", nibName_);
    InterfaceLoader::bindOutlet(root, gearIcon, "gearIcon", nibName_);
    InterfaceLoader::bindOutlet(root, waveformView, "waveformView", nibName_);
    InterfaceLoader::bindOutlet(root, microphoneButton, "microphoneButton", nibName_);
    InterfaceLoader::bindOutlet(root, speakerButton, "speakerButton", nibName_);
    InterfaceLoader::bindOutlet(root, spokenTextLabel, "spokenTextLabel", nibName_);
    // The outlets above are bound even for a null root; only the lookups below, which dereference
    // it, are left out.
    if (root == nullptr) {
        return;
    }

    // Symbolic icons of our own, drawn in the colour of the surface, so the look
    // does not hang on the desktop's icon theme.
    const struct {
        const char* button;
        const char* icon;
        QColor color;
    } icons[] = {
        {"microphoneButton", "microphone", Qt::white},
        {"speakerButton", "speaker", glyphColor},
        {"gearIcon", "gear", glyphColor},
        {"closeButton", "close", glyphColor},
    };
    for (const auto& [name, icon, color] : icons) {
        // findChild() searches the whole tree below root by object name; a button that is not
        // there is skipped. The QIcon takes ownership of its engine.
        if (auto* button = root->findChild<QAbstractButton*>(QLatin1String(name))) {
            button->setIcon(QIcon(new platform::TemplateIconEngine(
                platform::Image::named(QLatin1String(icon)), color)));
        }
    }

    // The interface file names the controls; the actions are ours. `this` is safe
    // in the connections: the widgets go before this controller does.
    using Action = void (AssistantController::*)(const std::any&);
    // The control serves as sender and as context, so the connection ends with it. It is wrapped
    // as a QObject* because senderObject() recognises only exact types.
    const auto connect = [this](auto* control, auto signal, Action action) {
        QObject::connect(control, signal, control, [this, action, control] {
            (this->*action)(std::any(static_cast<QObject*>(control)));
        });
    };
    const std::pair<const char*, Action> buttons[] = {
        {"microphoneButton", &AssistantController::buttonAction},
        {"speakerButton", &AssistantController::stopSpeaking},
        {"gearIcon", &AssistantController::gearClicked},
        {"closeButton", &AssistantController::closeClick},
    };
    for (const auto& [name, action] : buttons) {
        if (auto* button = root->findChild<QAbstractButton*>(QLatin1String(name))) {
            connect(button, &QAbstractButton::clicked, action);
        }
    }
    const std::pair<const char*, Action> items[] = {
        {"preferencesItem", &AssistantController::settingsClicked},
        {"helpItem", &AssistantController::helpClicked},
        {"signOutItem", &AssistantController::logoutClicked},
        {"quitItem", &AssistantController::quitClicked},
    };
    for (const auto& [name, action] : items) {
        // Menu entries are QActions, not buttons, so they need their own lookup and the triggered
        // signal.
        if (auto* item = root->findChild<QAction*>(QLatin1String(name))) {
            connect(item, &QAction::triggered, action);
        } else {
            platform::log("Interface file \"" + nibName_ + "\" has no menu item " + name);
        }
    }
}

void AssistantController::loadAnimation(platform::WebView* view, const QString& page,
                                        bool clear) const {
    if (view == nullptr) {
        return;
    }
    if (clear) {
        view->page()->setBackgroundColor(Qt::transparent);
    }
    const QUrl url = platform::Bundle::main().urlForResource(page, QStringLiteral("html"));
    if (url.isEmpty()) {
        platform::log("The animation page " + page.toStdString() + ".html is missing from " +
                      platform::Bundle::main().resourceDirectory().toStdString());
    } else {
        view->mainFrame().loadRequest(platform::URLRequest(url));
    }
    // Hidden whether or not the page was found. For myWebview, showControls() decides later when
    // it is seen.
    view->hide();
}

// True as soon as one input device exists. Otherwise a modal alert holds the caller until the user
// dismisses it, so this belongs on the main thread.
bool AssistantController::checkInputDevice() const {
    if (!engine_.inputDevices().empty()) {
        return true;
    }
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Google Assistant"));
    alert.setInformativeText(
        QStringLiteral("Please attach Audio Input device to start with Google Assistant"));
    alert.setAlertStyle(platform::AlertStyle::critical);
    alert.runModal();
    return false;
}

void AssistantController::installMicrophoneTap(std::optional<platform::AudioFormat> format) {
    // A second try, without a format, is made only when a format was given and refused. With none
    // given, one failed try is the end of it.
    if (!capture_.installTap(format) && format) {
        capture_.installTap();
    }
}

bool AssistantController::networkReachable() const {
    const std::shared_ptr<platform::Reachability> reach = host_.reach();
    // With no reachability monitor the network counts as reachable, so its absence does not block
    // a turn.
    if (!reach || reach->isReachable()) {
        return true;
    }
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Ondrel Alert"));
    alert.setInformativeText(
        QStringLiteral("You are not connected to internet, Please connect to use Ondrel."));
    alert.setAlertStyle(platform::AlertStyle::warning);
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.runModal();
    return false;
}

std::int32_t AssistantController::volumePercentage() const {
    const platform::AudioInputNode* mic = capture_.mic();
    // The fraction is cut off, not rounded: 0.5 gives 50, while 0.29 gives 28, since its product
    // in binary falls just short of 29. No microphone gives 0.
    return mic ? static_cast<std::int32_t>(std::trunc(mic->volume() * 100.0)) : 0;
}

// The order matters: the conversation is open before frames are forwarded, and forwarding is on
// before the engine starts, so the first frames find a turn ready. Pass the current turn: frames
// go to whatever takeApi() returns, not to this argument.
void AssistantController::beginTurn(API& turn) {
    turn.beginConversation(volumePercentage());
    capture_.startForwarding();
    engine_.start();
    playback_.playPrompt();
    queueControls(ControlState::listening);
}

// Returns a copy made under the lock, so the turn stays alive for the caller even if another
// thread replaces it.
std::shared_ptr<API> AssistantController::api() const {
    std::lock_guard lock(apiMutex_);
    return api_;
}

// Hands out the current turn, or makes one when there is none. After shutdown() there is none and
// none is made, so callers must be ready for null. The controller must be owned by a shared_ptr,
// as shared_from_this() requires.
std::shared_ptr<API> AssistantController::takeApi() {
    if (auto current = api()) {
        return current;
    }
    if (shutDown_) {
        return nullptr;
    }
    // Made outside the lock; should another thread have made one meanwhile, that
    // one stays and this one goes unused.
    auto made = API::create(shared_from_this());
    std::lock_guard lock(apiMutex_);
    if (!api_) {
        api_ = std::move(made);
    }
    return api_;
}

// Puts a new turn in place even when one exists. Frames that arrive later go to the new one,
// because sendAudioFrame() asks for the current turn each time. Null after shutdown().
std::shared_ptr<API> AssistantController::replaceApi() {
    if (shutDown_) {
        return nullptr;
    }
    auto made = API::create(shared_from_this());
    std::shared_ptr<API> previous;
    {
        std::lock_guard lock(apiMutex_);
        previous = std::exchange(api_, made);
    }
    // `previous` goes here, outside the lock; pending work of its turn keeps it
    // alive until that work has run.
    return made;
}

void AssistantController::stopListening() {
    // The source is stopped and forwarding switched off before the turn hears that its audio has
    // ended, so that endAudio() follows the last frame.
    engine_.stop();
    capture_.stopForwarding();
    if (auto turn = takeApi()) {
        turn->endAudio();
    }
    queueControls(ControlState::idle);
}

void AssistantController::sendAudioFrame(const std::int16_t* const* channelData,
                                         std::ptrdiff_t frameLength) {
    // Frames are dropped when takeApi() gives null, as it does after shutdown().
    if (auto turn = takeApi()) {
        turn->sendAudioFrame(channelData, frameLength);
    }
}

// Works as a toggle: a click while listening ends the request, a click at rest starts one, and a
// click while a reply is playing does nothing.
void AssistantController::buttonAction(const std::any&) {
    if (isListening()) {
        stopListening();
    } else if (!playback_.isPlaying()) {
        startListening();
    }
}

void AssistantController::stopSpeaking(const std::any& sender) {
    playback_.stopSpeaking(sender);
}

void AssistantController::speakerIconWithIsShown(bool isShown) {
    playback_.speakerIconWithIsShown(isShown);
}

// Changes the controls at once, not through queueControls(), so it belongs on the main thread.
void AssistantController::showSpeakerControls(bool isShown) {
    setControlsVisibility(isShown ? ControlState::speaking : ControlState::idle);
}

void AssistantController::resumeFollowUp() {
    if (auto turn = takeApi()) {
        turn->resumeFollowUp();
    }
}

void AssistantController::queueControls(ControlState state) {
    // The queued call holds only a weak pointer: it does not prolong the controller's life, and
    // does nothing if the controller has gone by the time it runs.
    platform::Dispatch::mainAsync([self = weak_from_this(), state] {
        if (const auto controller = self.lock()) {
            controller->setControlsVisibility(state);
        }
    });
}

void AssistantController::showControls(const ControlRow& row) {
    setShown(microphoneButton, row.microphoneButton);
    setShown(plot(), row.plot);
    setShown(myWebview, row.listeningAnimation);
}

void AssistantController::updateRequestText(const std::string& text) {
    platform::log("Request text: " + text);
    // The text is captured by value, because the caller's string may be gone when the main thread
    // gets to it.
    platform::Dispatch::mainAsync([self = weak_from_this(), text] {
        if (const auto controller = self.lock()) {
            controller->showRequestText(text);
        }
    });
}

void AssistantController::showRequestText(const std::string& text) {
    setSpokenText(requestTextColor(), quotedRequestText(QString::fromStdString(text)));
}

void AssistantController::setSpokenText(const QColor& color, const QString& text) {
    if (spokenTextLabel == nullptr) {
        return;
    }
    // Starts from the label's own palette so that only the text colour changes.
    QPalette palette = spokenTextLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    spokenTextLabel->setPalette(palette);
    spokenTextLabel->setText(text);
}

void AssistantController::updateResponseText(const std::string&) {}

void AssistantController::playResponse(const std::string& mp3) {
    // A reply that arrives after shutdown() is dropped, since playback is being finished by then.
    if (!shutDown_) {
        playback_.playResponse(mp3);
    }
}

void AssistantController::settingsClicked(const std::any& sender) {
    // Usable until shutdown(), which destroys this window and the help window.
    settingsWindow->showWindow(senderObject(sender));
}

void AssistantController::helpClicked(const std::any& sender) {
    helpWindow->showWindow(senderObject(sender));
}

void AssistantController::quitClicked(const std::any&) {
    if (platform::Application* application = platform::Application::shared()) {
        application->terminate();
    }
}

// Resets the label to the prompt and clears the stored login flag, written out at once by
// synchronize(). The current turn is left as it is.
void AssistantController::signOut(const QColor& color) {
    setSpokenText(color, kPromptText);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setBool(QString::fromLatin1(Constants::loggedInKey), false);
    defaults.synchronize();
}

void AssistantController::shutdown() {
    // Set first, so that work arriving while the rest is taken down gets no new turn and starts no
    // new reply.
    shutDown_ = true;
    capture_.stopForwarding();
    playback_.finish();
    std::shared_ptr<API> last;
    {
        std::lock_guard lock(apiMutex_);
        // Only the move happens under the lock. The turn is released when `last` goes out of
        // scope, after the lock is free and the views are unloaded, unless pending work still
        // holds it.
        last = std::move(api_);
    }
    settingsWindow.reset();
    helpWindow.reset();
    unloadViews();
}

}  // namespace ondrel
