#pragma once

#include <QColor>
#include <any>
#include <memory>

#include "assistant/AssistantController.h"
#include "assistant/AssistantHost.h"
#include "platform/audio/AudioEngine.h"
#include "platform/gui/ViewController.h"

class QMenu;

namespace ondrel {

// The assistant panel: the tray popover's content while the user is signed in,
// from the interface file "AssistantView". It keeps one conversation client for
// its whole life, so each turn carries the conversation state of the last one.
// Made as a shared object; main thread unless a member says otherwise (the turn
// operations are AssistantController's).
class AssistantViewController : public platform::ViewController, public AssistantController {
public:
    static std::shared_ptr<AssistantViewController> create(platform::AudioEngine& engine,
                                                           AssistantHost& host);
    ~AssistantViewController() override;

    // Begins a turn on the panel's one client, unless the network is away (the
    // "Ondrel Alert" warning, nothing else). On the caller's thread: main, or the
    // playback thread for a follow-on turn.
    void startListening() override;

    // The gear: pops its menu up over the button, at the pointer.
    void gearClicked(const std::any& sender) override;
    // Signs out: the label shows "What's on your mind?"; a turn or reply goes on.
    void logoutClicked(const std::any& sender) override;
    // Stops a turn that listens, then has the host close the popover.
    void closeClick(const std::any& sender) override;

    // The gear button's menu (Preferences, Help, Sign Out, Quit); null before load.
    QMenu* gearMenu() const;

protected:
    AssistantViewController(platform::AudioEngine& engine, AssistantHost& host);

    void bindOutlets() override;
    void viewDidLoad() override;
    void setControlsVisibility(ControlState state) override;
    QColor requestTextColor() const override { return Qt::white; }
    void unloadViews() override { unloadView(); }
};

}  // namespace ondrel
