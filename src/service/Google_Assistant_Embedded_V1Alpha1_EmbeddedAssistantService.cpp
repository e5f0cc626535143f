/*
 * Client side of the assistant service: holds one channel and starts Converse calls on it. The
 * metadata is shared state behind a mutex, copied out when a call starts, so a later setMetadata
 * cannot alter a call already under way. The host setting is not kept here but passed straight to
 * the channel.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService.h"

#include "platform/grpc/Call.h"
#include "platform/grpc/Channel.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall.h"

namespace ondrel {

using Service = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;
using ConverseCall = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;

Service::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService(
    std::shared_ptr<platform::grpc::Channel> channel)
    : channel_(std::move(channel)) {}

Service::~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService() = default;

std::shared_ptr<Service> Service::insecure(const std::string& address) {
    return std::shared_ptr<Service>(new Service(platform::grpc::Channel::insecure(address)));
}

std::shared_ptr<Service> Service::secure(const std::string& address,
                                         const std::optional<std::string>& certificates,
                                         const std::optional<std::string>& host) {
    return std::shared_ptr<Service>(
        new Service(platform::grpc::Channel::secure(address, certificates, host)));
}

// Returns a copy, since a reference would be read after the lock is gone.
platform::grpc::Metadata Service::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void Service::setMetadata(platform::grpc::Metadata metadata) {
    std::lock_guard lock(mutex_);
    metadata_ = std::move(metadata);
}

std::optional<std::string> Service::channelHost() const {
    return channel_->host();
}

void Service::setChannelHost(std::optional<std::string> host) {
    channel_->setHost(std::move(host));
}

std::shared_ptr<ConverseCall> Service::startConverse(FinalResultCompletion completion) {
    auto call = channel_->makeCall(conversePath);
    // Wrapped before the start, so that a failed allocation cannot leave a running call without an
    // owner; if start throws, the wrapper is released and the caller gets only the exception.
    std::shared_ptr<ConverseCall> object(new ConverseCall(call));
    // metadata() releases the mutex before start runs, so the lock is not held while gRPC works.
    call->start(metadata(), std::move(completion));
    return object;
}

}  // namespace ondrel
