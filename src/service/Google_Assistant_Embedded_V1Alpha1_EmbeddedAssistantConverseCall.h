#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError.h"

namespace ondrel::platform::grpc {
class Call;
}

namespace ondrel {

class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;

// One running Converse stream, already started by the service that made it. Its
// operations may be called from any thread and take no locks of their own; the
// gRPC layer orders the sends in the order they are made and hands every response
// to exactly one receive, in stream order.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall {
public:
    using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
    using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
    using ClientError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError;

    // Gets exactly one of the two. Runs on a gRPC thread, or on the calling thread
    // when the response is already there.
    using ResponseCompletion =
        std::function<void(std::optional<Response> response, std::optional<ClientError> error)>;
    // Runs on a gRPC thread when a request that was accepted could not be sent.
    using SendErrorHandler = std::function<void(const std::exception& error)>;
    // Runs once on a gRPC thread when the sending side is closed.
    using CloseCompletion = std::function<void()>;

    virtual ~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall();

    // Waits, with no time limit, for the next response. Throws ClientError
    // (endOfStream, invalidMessageReceived) or what the receive request threw.
    virtual Response receiveResponseBlocking();
    // Throws when the receive cannot be requested; the completion is then never called.
    virtual void receiveResponse(ResponseCompletion completion);
    // Throws when the request cannot be serialised or the send is refused.
    virtual void sendRequest(const Request& request, SendErrorHandler errorHandler);
    // Returns once the sending side is closed; throws what closeSending throws.
    virtual void closeSendingBlocking();
    // Throws when the close cannot be requested (a second close among them).
    virtual void closeSending(CloseCompletion completion);

private:
    friend class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;
    explicit Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall(
        std::shared_ptr<platform::grpc::Call> call);

    const std::shared_ptr<platform::grpc::Call> call_;
};

}  // namespace ondrel
