#include "assistant/AssistantWindowController.h"

namespace ondrel {

// A first version that only shows the window; the turns come next.

std::shared_ptr<AssistantWindowController> AssistantWindowController::create(
    platform::AudioEngine& engine, AssistantHost& host) {
    return std::shared_ptr<AssistantWindowController>(new AssistantWindowController(engine, host));
}

AssistantWindowController::AssistantWindowController(platform::AudioEngine& engine,
                                                     AssistantHost& host)
    : platform::WindowController("AssistantWindowController"), engine_(engine), host_(host) {}

AssistantWindowController::~AssistantWindowController() = default;

bool AssistantWindowController::isListening() const {
    return engine_.running();
}

void AssistantWindowController::startListening() {}

void AssistantWindowController::stopListening() {}

void AssistantWindowController::shutdown() {}

}  // namespace ondrel
