#include "assistant/AssistantViewController.h"

namespace ondrel {

// A first version that only shows the panel; the turns come next.

std::shared_ptr<AssistantViewController> AssistantViewController::create(
    platform::AudioEngine& engine, AssistantHost& host) {
    return std::shared_ptr<AssistantViewController>(new AssistantViewController(engine, host));
}

AssistantViewController::AssistantViewController(platform::AudioEngine& engine, AssistantHost& host)
    : platform::ViewController("AssistantView"), engine_(engine), host_(host) {}

AssistantViewController::~AssistantViewController() = default;

bool AssistantViewController::isListening() const {
    return engine_.running();
}

void AssistantViewController::startListening() {}

void AssistantViewController::stopListening() {}

void AssistantViewController::closeClick(const std::any& sender) {
    if (host_.isPopoverShown()) {
        host_.closePopoverWithSender(sender);
    }
}

void AssistantViewController::shutdown() {}

}  // namespace ondrel
