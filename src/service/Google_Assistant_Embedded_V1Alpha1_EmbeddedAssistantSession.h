#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/grpc/Metadata.h"

namespace ondrel::platform::grpc {
class ServerCall;
}

namespace ondrel {

// What every call of the assistant service has on the server side: the status and
// metadata it ends with. Used by the one thread that serves the call; no locks.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession {
public:
    virtual ~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession();

    // The metadata that the client sent with the call.
    virtual const platform::grpc::Metadata& requestMetadata() const;

    virtual std::int64_t statusCode() const { return statusCode_; }
    virtual void setStatusCode(std::int64_t code) { statusCode_ = code; }
    virtual const std::string& statusMessage() const { return statusMessage_; }
    virtual void setStatusMessage(std::string message) { statusMessage_ = std::move(message); }
    // Sent before the provider is called: a change made there reaches nobody.
    virtual const platform::grpc::Metadata& initialMetadata() const { return initialMetadata_; }
    virtual void setInitialMetadata(platform::grpc::Metadata metadata) {
        initialMetadata_ = std::move(metadata);
    }
    virtual const platform::grpc::Metadata& trailingMetadata() const { return trailingMetadata_; }
    virtual void setTrailingMetadata(platform::grpc::Metadata metadata) {
        trailingMetadata_ = std::move(metadata);
    }

protected:
    explicit Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantSession(
        std::shared_ptr<platform::grpc::ServerCall> handler);

    const std::shared_ptr<platform::grpc::ServerCall>& handler() const { return handler_; }

private:
    const std::shared_ptr<platform::grpc::ServerCall> handler_;
    std::int64_t statusCode_ = 0;
    std::string statusMessage_ = "OK";
    platform::grpc::Metadata initialMetadata_;
    platform::grpc::Metadata trailingMetadata_;
};

}  // namespace ondrel
