/*
 * Serves one Converse call by turning the gRPC layer's callbacks into blocking calls for the
 * provider. run sends the initial metadata and, from that callback, queues the provider's
 * converse, which then takes requests with receive, answers with send and finishes with close.
 * receive and close hold the calling thread on a semaphore that the layer's callback releases.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession.h"

#include <optional>
#include <semaphore>

#include "platform/Log.h"
#include "platform/grpc/Error.h"
#include "platform/grpc/ServerCall.h"
#include "service/ErrorText.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError.h"

namespace ondrel {

using ConverseSession = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession;
using ServerError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError;

ConverseSession::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession(
    std::shared_ptr<platform::grpc::ServerCall> handler,
    std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider> provider)
    : Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession(std::move(handler)),
      provider_(std::move(provider)) {}

void ConverseSession::run(const Queue& queue) {
    try {
        // The callbacks hold self, so the session outlives the scope that created it;
        // shared_from_this needs a shared_ptr to own the session before run is called.
        handler()->sendInitialMetadata(
            initialMetadata(), [self = shared_from_this(), queue](bool /*sent*/) {
                queue([self] {
                    // The outer try covers only the sending. This work runs later, on the queue,
                    // so a throw from converse has to be caught here.
                    try {
                        self->provider_->converse(*self);
                    } catch (const std::exception& e) {
                        platform::log("error " + errorTextualForm(e));
                    } catch (...) {
                        platform::log("error (not a standard exception)");
                    }
                });
            });
    } catch (const std::exception& e) {
        platform::log("Server error: " + errorTextualForm(e));
    }
}

ConverseSession::Request ConverseSession::receive() {
    struct Slot {
        std::optional<Request> request;
        std::counting_semaphore<> done{0};
    };
    // Owned by both sides, since the waiter can wake and return while the callback is still inside
    // release.
    auto slot = std::make_shared<Slot>();
    handler()->receive([slot](std::optional<platform::grpc::ReceivedMessage> message) {
        if (message) {
            try {
                if (!message->readable) {
                    throw platform::grpc::Error("the request's bytes could not be read");
                }
                slot->request = Request::parse(message->bytes);
            } catch (const std::exception& e) {
                platform::log("error " + errorTextualForm(e));
            }
        }
        // Stands after the try, so a message that fails to decode still wakes the waiter, with
        // request left empty.
        slot->done.release();
    });
    slot->done.acquire();
    if (!slot->request) {
        throw ServerError::endOfStream();
    }
    return std::move(*slot->request);
}

void ConverseSession::send(const Response& response) {
    // Serialising happens on the caller's thread, so its exception reaches the caller; the outcome
    // of the send itself is dropped.
    handler()->send(response.serializedBytes(), [](bool) {});
}

void ConverseSession::close() {
    auto done = std::make_shared<std::counting_semaphore<>>(0);
    handler()->sendStatus(static_cast<int>(statusCode()), statusMessage(), trailingMetadata(),
                          [done](bool) { done->release(); });
    done->acquire();
}

}  // namespace ondrel
