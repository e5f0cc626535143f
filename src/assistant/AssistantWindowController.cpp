/*
 * Runs a floating window in which each turn of speech gets a fresh client and a limited time to
 * listen. Loading binds the controls, styles the frame, queues the two animation pages, then sets
 * up the plot and the microphone tap. A turn replaces the client first and queues its time-out,
 * then checks the network and begins capture. The time-out compares its own client with the
 * current one, so client identity is what tells turns apart. Closing and signing out both clear
 * the host's open flag, but only closing stops a listening turn.
 */
#include "assistant/AssistantWindowController.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPalette>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/gui/InterfaceLoader.h"
#include "platform/gui/Menu.h"
#include "platform/gui/WindowLevel.h"

namespace ondrel {

namespace {

// The grey the window's symbols are drawn in, on white.
const QColor kGlyph(0x5f, 0x63, 0x68);

}  // namespace

std::shared_ptr<AssistantWindowController> AssistantWindowController::create(
    platform::AudioEngine& engine, AssistantHost& host) {
    // The constructor is protected and the deleter is custom, so make_shared cannot be used here.
    return std::shared_ptr<AssistantWindowController>(new AssistantWindowController(engine, host),
                                                      &AssistantController::destroyOnMainThread);
}

// The window base is initialised first, which lets windowNibName() supply the name to the second
// base.
AssistantWindowController::AssistantWindowController(platform::AudioEngine& engine,
                                                     AssistantHost& host)
    : platform::WindowController("AssistantWindowController"),
      AssistantController(engine, host, windowNibName()) {}

AssistantWindowController::~AssistantWindowController() = default;

std::shared_ptr<AssistantWindowController> AssistantWindowController::self() {
    // Works only once a shared_ptr owns the object, so neither the constructor nor the destructor
    // may call it.
    return std::static_pointer_cast<AssistantWindowController>(shared_from_this());
}

void AssistantWindowController::bindOutlets() {
    QWidget* root = window();
    bindSharedOutlets(root, kGlyph);
    bindOutlet(settingMenu, "settingMenu");
    bindOutlet(assisView, "assisView");
    bindOutlet(myWebview2, "myWebview2");
}

void AssistantWindowController::windowDidLoad() {
    platform::WindowController::windowDidLoad();
    if (spokenTextLabel != nullptr) {
        QPalette palette = spokenTextLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        spokenTextLabel->setPalette(palette);
    }
    if (QWidget* w = window()) {
        platform::setWindowLevel(*w, platform::WindowLevel::maximum);
        // The corners outside the rounded frame show what is behind the window.
        w->setWindowFlag(Qt::FramelessWindowHint);
        w->setAttribute(Qt::WA_TranslucentBackground);
        if (auto* content = w->findChild<QWidget*>(QStringLiteral("contentView"))) {
            content->setAttribute(Qt::WA_StyledBackground);
            content->setStyleSheet(
                QStringLiteral("#contentView { background: white; border: 1px solid white; "
                               "border-radius: 10px; }"));
        }
    }
    // The weak pointer lets the controller go before the queued call runs; the pages are then not
    // loaded.
    platform::Dispatch::mainAsync([self = std::weak_ptr(self())] {
        if (const auto controller = self.lock()) {
            controller->setupWebView();
        }
    });
    setupPlot();
    // Without an input device the load ends here: the plot and the queued animations remain, but
    // no tap is installed.
    if (!checkInputDevice()) {
        return;
    }
    platform::AudioInputNode* mic = engine_.inputNode();
    const auto input = engine_.currentInputDevice();
    if (input && mic->setDevice(*input)) {
        // Our engine captures from input devices only: it refuses the output
        // device, and the node stays on the input device.
        if (const auto output = engine_.currentOutputDevice()) {
            mic->setDevice(*output);
        }
    }
    installMicrophoneTap(nativeFormat());
}

void AssistantWindowController::setupWebView() {
    loadAnimation(myWebview, QStringLiteral("basic9"), true);
    loadAnimation(myWebview2, QStringLiteral("basic10"), false);
}

void AssistantWindowController::startListening() {
    const auto turn = replaceApi();
    if (!turn) {
        return;
    }
    // The timer holds the controller strongly, so it lives at least until the call runs, but the
    // client only weakly, so a replaced client can go earlier. It is armed even when the network
    // check then refuses the turn; the call finds nothing of that turn listening.
    platform::Dispatch::mainAsyncAfter(
        kListeningTimeout,
        [self = self(), armedBy = std::weak_ptr(turn)] { self->listeningTimedOut(armedBy); });
    if (networkReachable()) {
        beginTurn(*turn);
    }
}

void AssistantWindowController::listeningTimedOut(const std::weak_ptr<API>& turn) {
    const bool listening = isListening();
    platform::log(std::string("audio listening..") + (listening ? "true" : "false"));
    const auto armedBy = turn.lock();
    // The engine is shared, so its running alone does not prove that this window captures;
    // isForwarding() does. If turn A starts at 0 s, ends, and B starts at 3 s, A's call at 5 s
    // finds B's client in api() and leaves it; B's own call comes at 8 s.
    if (listening && isForwarding() && armedBy && armedBy == api()) {
        stopListening();
    }
}

void AssistantWindowController::setControlsVisibility(ControlState state) {
    // microphone button, live plot, listening animation; speaking animation
    static constexpr struct {
        ControlRow shared;
        bool speakingAnimation;
    } rows[] = {
        /* listening */ {{false, true, true}, false},
        /* idle      */ {{true, true, false}, false},
        /* speaking  */ {{false, true, false}, true},
    };
    // The rows must stay in the order of ControlState, whose value is the index: speaking is 2,
    // which picks the third row, with the plot and the speaking animation shown and the microphone
    // button hidden.
    const auto& row = rows[static_cast<int>(state)];
    showControls(row.shared);
    if (myWebview2 != nullptr) {
        myWebview2->setVisible(row.speakingAnimation);
    }
}

void AssistantWindowController::gearClicked(const std::any& sender) {
    QWidget* w = window();
    // A menu item is a QObject but no widget, so the cast gives null for it and the gear button is
    // used.
    QWidget* view = qobject_cast<QWidget*>(senderObject(sender));
    if (view == nullptr) {
        view = gearIcon;
    }
    if (w == nullptr || view == nullptr) {
        return;
    }
    const QPoint global = QCursor::pos();
    // The press is built from the pointer's present position, so a sender that carries no mouse
    // event still gives the menu a place to open.
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(w->mapFromGlobal(global)),
                            QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    platform::Menu::popUpContextMenu(settingMenu, event, view);
}

void AssistantWindowController::logoutClicked(const std::any&) {
    signOut(Qt::black);
    close();
    // Cleared as the close button does: otherwise the first activation after
    // signing in again would only clear it and show nothing.
    host_.setIsAssisViewOpen(false);
}

void AssistantWindowController::closeClick(const std::any&) {
    if (isListening()) {
        stopListening();
    }
    // The window to close is asked of the host; the flag below is cleared even when the host has
    // none.
    if (AssistantWindowController* assistant = host_.assistantWindow()) {
        assistant->close();
    }
    host_.setIsAssisViewOpen(false);
}

}  // namespace ondrel
