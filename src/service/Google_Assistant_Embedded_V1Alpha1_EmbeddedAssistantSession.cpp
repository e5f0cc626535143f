/*
 * Keeps the server call that a session works on and reads the client's metadata from it; the
 * handler must not be null, as requestMetadata dereferences it without a check.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession.h"

#include "platform/grpc/ServerCall.h"

namespace ondrel {

using Session = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession;

Session::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession(
    std::shared_ptr<platform::grpc::ServerCall> handler)
    : handler_(std::move(handler)) {}

Session::~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession() = default;

const platform::grpc::Metadata& Session::requestMetadata() const {
    return handler_->requestMetadata();
}

}  // namespace ondrel
