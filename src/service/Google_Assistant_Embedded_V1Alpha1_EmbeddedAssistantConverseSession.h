#pragma once

#include <functional>
#include <memory>

#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession.h"

namespace ondrel {

class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider;
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer;

// One incoming Converse call, handed to the provider's converse.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession
    : public Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession,
      public std::enable_shared_from_this<
          Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession> {
public:
    using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
    using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
    // Where the provider runs: takes a piece of work and runs it, later, elsewhere.
    using Queue = std::function<void(std::function<void()>)>;

    // Waits, with no time limit, for the client's next request. Throws the server
    // error endOfStream once the client has closed its side, and also after a
    // message that does not decode (which is logged), or what the layer threw.
    virtual Request receive();
    // Does not wait for the response to go out. Throws when it cannot be serialised
    // or the send is refused.
    virtual void send(const Response& response);
    // Ends the call with statusCode, statusMessage and trailingMetadata as they are
    // now, and waits until gRPC has confirmed it.
    virtual void close();

private:
    friend class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer;
    Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession(
        std::shared_ptr<platform::grpc::ServerCall> handler,
        std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider> provider);

    // Sends the initial metadata, then has the provider serve the call on the queue.
    void run(const Queue& queue);

    const std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider> provider_;
};

}  // namespace ondrel
