#pragma once

#include <memory>

#include "assistant/AssistantHost.h"
#include "platform/audio/AudioEngine.h"
#include "platform/gui/WindowController.h"

namespace ondrel {

// The floating assistant window, from the interface file "AssistantWindowController":
// the application's one assistant window, which a tray click or a shortcut shows
// and closes. Every turn runs on a new conversation client. Made as a shared
// object; main thread unless a member says otherwise.
class AssistantWindowController : public platform::WindowController {
public:
    static std::shared_ptr<AssistantWindowController> create(platform::AudioEngine& engine,
                                                             AssistantHost& host);
    ~AssistantWindowController() override;

    // The shared engine runs. Any thread.
    bool isListening() const;
    // Begins and ends the capture of a turn.
    void startListening();
    void stopListening();

    // At quit: stops forwarding and the players and lets go of the conversation
    // client, which holds this controller.
    void shutdown();

protected:
    AssistantWindowController(platform::AudioEngine& engine, AssistantHost& host);

private:
    platform::AudioEngine& engine_;
    AssistantHost& host_;
};

}  // namespace ondrel
