/*
 * Translates between typed Converse messages and the byte messages of the underlying call. Sends
 * serialise first and then queue; receives parse and pass on either a response or a client error.
 * The blocking variants are built on the asynchronous ones, with a semaphore that the completion
 * releases.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall.h"

#include <semaphore>

#include "platform/grpc/Call.h"

namespace ondrel {

using ConverseCall = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;

ConverseCall::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall(
    std::shared_ptr<platform::grpc::Call> call)
    : call_(std::move(call)) {}

ConverseCall::~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall() = default;

void ConverseCall::sendRequest(const Request& request, SendErrorHandler errorHandler) {
    // Serialised before anything is queued, so an encoding failure is thrown to the caller and
    // does not go through errorHandler.
    std::string bytes = request.serializedBytes();
    call_->send(std::move(bytes),
                [errorHandler = std::move(errorHandler)](const platform::grpc::Error& error) {
                    // Calling an empty std::function throws, so a caller may pass no handler.
                    if (errorHandler) {
                        errorHandler(error);
                    }
                });
}

void ConverseCall::receiveResponse(ResponseCompletion completion) {
    call_->receive([completion = std::move(completion)](
                       std::optional<platform::grpc::ReceivedMessage> message) {
        // No message at all means the stream has ended, unlike a message that arrived but cannot
        // be used.
        if (!message) {
            completion(std::nullopt, ClientError::endOfStream());
            return;
        }
        std::optional<Response> response;
        if (message->readable) {
            try {
                response = Response::parse(message->bytes);
            } catch (const std::exception&) {
                // The decoding error itself is not passed on: the caller only learns
                // that this was not a response.
            }
        }
        // An unreadable message and one that fails to parse both leave response empty and end in
        // the same error.
        if (response) {
            completion(std::move(response), std::nullopt);
        } else {
            completion(std::nullopt, ClientError::invalidMessageReceived());
        }
    });
}

ConverseCall::Response ConverseCall::receiveResponseBlocking() {
    struct Slots {
        std::optional<Response> response;
        std::optional<ClientError> error;
        std::counting_semaphore<> done{0};
    };
    // Shared with the completion because release() may still be running on the other thread when
    // acquire() returns here; a semaphore on this stack could already be destroyed.
    auto slots = std::make_shared<Slots>();
    receiveResponse([slots](std::optional<Response> response, std::optional<ClientError> error) {
        slots->response = std::move(response);
        slots->error = std::move(error);
        slots->done.release();
    });
    // If the completion has already run on this thread, the count is 1 and this returns at once.
    // If receiveResponse throws, the wait is never reached and the caller gets the exception.
    slots->done.acquire();
    if (slots->error) {
        throw *slots->error;
    }
    // The completion sets exactly one of the two slots, so without an error there is a response to
    // take.
    return std::move(*slots->response);
}

void ConverseCall::closeSending(CloseCompletion completion) {
    call_->closeSending([completion = std::move(completion)] {
        if (completion) {
            completion();
        }
    });
}

void ConverseCall::closeSendingBlocking() {
    // Shared for the same reason as the slots of the blocking receive. A throw from closeSending
    // skips the wait, which would otherwise never end.
    auto done = std::make_shared<std::counting_semaphore<>>(0);
    closeSending([done] { done->release(); });
    done->acquire();
}

}  // namespace ondrel
