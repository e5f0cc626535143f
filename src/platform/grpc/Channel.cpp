/*
 * Opens gRPC channels, plain or over TLS, and makes calls that share them. Both factories
 * initialise the library before they touch gRPC, then wrap the new channel together with its
 * default authority. Each call takes its own reference to the channel and a copy of the authority,
 * so it can outlive this object.
 */
#include "platform/grpc/Channel.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include "platform/grpc/Call.h"
#include "platform/grpc/ChannelReleaser.h"
#include "platform/grpc/Library.h"

namespace ondrel::platform::grpc {

Channel::Channel(std::string address, std::shared_ptr<::grpc::Channel> channel,
                 std::optional<std::string> host)
    : address_(std::move(address)), channel_(std::move(channel)), host_(std::move(host)) {}

Channel::~Channel() {
    // Calls may still hold the channel; this gives up only our reference, away from gRPC's
    // callback threads.
    ChannelReleaser::release(std::move(channel_));
}

std::shared_ptr<Channel> Channel::insecure(const std::string& address) {
    initializeLibrary();
    auto channel = ::grpc::CreateChannel(address, ::grpc::InsecureChannelCredentials());
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<Channel>(new Channel(address, std::move(channel), std::nullopt));
}

std::shared_ptr<Channel> Channel::secure(const std::string& address,
                                         const std::optional<std::string>& pemRootCertificates,
                                         const std::optional<std::string>& host) {
    initializeLibrary();
    ::grpc::SslCredentialsOptions options;
    if (pemRootCertificates) {
        options.pem_root_certs = *pemRootCertificates;
    }
    ::grpc::ChannelArguments arguments;
    if (host) {
        arguments.SetSslTargetNameOverride(*host);
    }
    auto channel = ::grpc::CreateCustomChannel(address, ::grpc::SslCredentials(options), arguments);
    return std::shared_ptr<Channel>(new Channel(address, std::move(channel), host));
}

std::optional<std::string> Channel::host() const {
    // Returns a copy made under the lock, since setHost may replace the string from another
    // thread.
    std::lock_guard lock(mutex_);
    return host_;
}

void Channel::setHost(std::optional<std::string> host) {
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

std::shared_ptr<Call> Channel::makeCall(const std::string& methodPath,
                                        const std::optional<std::string>& host) {
    // Only the host needs the lock, as channel_ stays the same until destruction. A later setHost
    // does not reach calls already made.
    return std::shared_ptr<Call>(new Call(channel_, methodPath, host ? host : this->host()));
}

}  // namespace ondrel::platform::grpc
