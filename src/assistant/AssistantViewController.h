#pragma once

#include <any>
#include <memory>

#include "assistant/AssistantHost.h"
#include "platform/audio/AudioEngine.h"
#include "platform/gui/ViewController.h"

namespace ondrel {

// The assistant panel: the tray popover's content while the user is signed in,
// from the interface file "AssistantView". It keeps one conversation client for
// its whole life, so each turn carries the conversation state of the last one.
// Made as a shared object; main thread unless a member says otherwise.
class AssistantViewController : public platform::ViewController {
public:
    static std::shared_ptr<AssistantViewController> create(platform::AudioEngine& engine,
                                                           AssistantHost& host);
    ~AssistantViewController() override;

    // The shared engine runs. Any thread.
    bool isListening() const;
    // Begins and ends the capture of a turn.
    void startListening();
    void stopListening();

    // The close button.
    void closeClick(const std::any& sender);

    // At quit: stops forwarding and the players and lets go of the conversation
    // client, which holds this controller.
    void shutdown();

protected:
    AssistantViewController(platform::AudioEngine& engine, AssistantHost& host);

private:
    platform::AudioEngine& engine_;
    AssistantHost& host_;
};

}  // namespace ondrel
