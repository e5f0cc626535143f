#pragma once

namespace ondrel {

class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession;

// A service implementation for the server skeleton: it serves one Converse call
// per call of converse.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider {
public:
    virtual ~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider() = default;

    // Runs on the queue given to the server's start, once the session's initial
    // metadata has gone out; it receives and sends as it likes and ends the call
    // with the session's close. A throw is logged and nothing else is done.
    virtual void converse(
        Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession& session) = 0;
};

}  // namespace ondrel
