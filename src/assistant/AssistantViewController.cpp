#include "assistant/AssistantViewController.h"

#include <QCursor>
#include <QMenu>
#include <QPalette>

#include "platform/Dispatch.h"
#include "platform/gui/Menu.h"

namespace ondrel {

namespace {

// The panel's dark surface, and the light grey its symbols are drawn in.
const QColor kBackground(71, 72, 72);
const QColor kGlyph(0xe8, 0xea, 0xed);

}  // namespace

std::shared_ptr<AssistantViewController> AssistantViewController::create(
    platform::AudioEngine& engine, AssistantHost& host) {
    return std::shared_ptr<AssistantViewController>(new AssistantViewController(engine, host),
                                                    &AssistantController::destroyOnMainThread);
}

AssistantViewController::AssistantViewController(platform::AudioEngine& engine, AssistantHost& host)
    : platform::ViewController("AssistantView"), AssistantController(engine, host, nibName()) {}

AssistantViewController::~AssistantViewController() = default;

void AssistantViewController::bindOutlets() {
    bindSharedOutlets(view(), kGlyph);
}

void AssistantViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    platform::Dispatch::mainAsync(
        [self =
             std::weak_ptr(std::static_pointer_cast<AssistantViewController>(shared_from_this()))] {
            if (const auto controller = self.lock()) {
                controller->loadAnimation(controller->myWebview, QStringLiteral("basic9"), true);
            }
        });
    if (QWidget* panel = view()) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, kBackground);
        panel->setPalette(palette);
        panel->setAutoFillBackground(true);
    }
    setupPlot();
    if (!checkInputDevice()) {
        return;
    }
    if (const auto device = engine_.currentInputDevice()) {
        // A device that will not take is the engine's to report; the panel captures
        // from whatever the node has.
        engine_.inputNode()->setDevice(*device);
    }
    installMicrophoneTap();
}

void AssistantViewController::startListening() {
    if (!networkReachable()) {
        return;
    }
    if (const auto turn = takeApi()) {
        beginTurn(*turn);
    }
}

void AssistantViewController::setControlsVisibility(ControlState state) {
    // microphone button, live plot, listening animation
    static constexpr ControlRow rows[] = {
        /* listening */ {false, true, true},
        /* idle      */ {true, false, false},
        /* speaking  */ {false, false, false},
    };
    showControls(rows[static_cast<int>(state)]);
    if (state == ControlState::listening && spokenTextLabel != nullptr) {
        spokenTextLabel->clear();
    }
}

QMenu* AssistantViewController::gearMenu() const {
    return gearIcon ? gearIcon->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AssistantViewController::gearClicked(const std::any&) {
    QMenu* menu = gearMenu();
    if (menu == nullptr) {
        return;
    }
    // The click that got here is over the button; from the keyboard the pointer may
    // be anywhere, and the menu then opens from the button's middle.
    QPoint at = gearIcon->mapFromGlobal(QCursor::pos());
    if (!gearIcon->rect().contains(at)) {
        at = gearIcon->rect().center();
    }
    platform::Menu::popUpContextMenu(menu, at, gearIcon);
}

void AssistantViewController::logoutClicked(const std::any&) {
    signOut(Qt::white);
}

void AssistantViewController::closeClick(const std::any& sender) {
    if (isListening()) {
        stopListening();
    }
    if (host_.isPopoverShown()) {
        host_.closePopoverWithSender(sender);
    }
}

}  // namespace ondrel
