#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/grpc/CallResult.h"
#include "platform/grpc/Metadata.h"

namespace ondrel::platform::grpc {
class Channel;
}

namespace ondrel {

class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;

// The client of the assistant service: one channel, the metadata sent with every
// call, and the start of Converse calls. Callable from any thread.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService {
public:
    // The path of the service's one method, shared with the server skeleton.
    static constexpr char conversePath[] =
        "/google.assistant.embedded.v1alpha1.EmbeddedAssistant/Converse";

    // Runs once on a gRPC thread with the call's final result when it has ended.
    using FinalResultCompletion = std::function<void(const platform::grpc::CallResult& result)>;

    // No transport security.
    static std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService> insecure(
        const std::string& address);
    // TLS trusting the root certificates given as PEM text; a host, when given, is
    // the name the server's certificate must carry. Neither initialiser fails: a bad
    // address or certificate shows in the final result of the calls.
    static std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService> secure(
        const std::string& address, const std::optional<std::string>& certificates,
        const std::optional<std::string>& host);

    virtual ~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService();

    // Read and replaced as a whole; a change reaches only calls started afterwards.
    virtual platform::grpc::Metadata metadata() const;
    virtual void setMetadata(platform::grpc::Metadata metadata);

    virtual std::optional<std::string> channelHost() const;
    virtual void setChannelHost(std::optional<std::string> host);

    // A started call with the metadata as it is now. Throws when the call cannot be
    // started (metadata that gRPC would not send, for one).
    virtual std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall>
    startConverse(FinalResultCompletion completion);

private:
    explicit Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService(
        std::shared_ptr<platform::grpc::Channel> channel);

    const std::shared_ptr<platform::grpc::Channel> channel_;
    mutable std::mutex mutex_;
    platform::grpc::Metadata metadata_;
};

}  // namespace ondrel
