#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace grpc {
class Channel;
}

namespace ondrel::platform::grpc {

class Call;

// A client channel to one address. Opening one never fails: a bad address or a
// handshake that fails shows up as the final result of the calls made on it.
class Channel : public std::enable_shared_from_this<Channel> {
public:
    // No transport security.
    static std::shared_ptr<Channel> insecure(const std::string& address);
    // TLS that trusts the root certificates given as PEM text (gRPC's default roots
    // when none are given). A host, when given, is the name the server's certificate
    // is checked against and the authority of the calls.
    static std::shared_ptr<Channel> secure(const std::string& address,
                                           const std::optional<std::string>& pemRootCertificates,
                                           const std::optional<std::string>& host);

    ~Channel();

    const std::string& address() const { return address_; }

    // The authority that calls made from now on send; none means gRPC's default,
    // the address.
    std::optional<std::string> host() const;
    void setHost(std::optional<std::string> host);

    // A call of the method path, not yet started. Its authority is the channel's
    // host unless one is given here.
    std::shared_ptr<Call> makeCall(const std::string& methodPath,
                                   const std::optional<std::string>& host = std::nullopt);

private:
    Channel(std::string address, std::shared_ptr<::grpc::Channel> channel,
            std::optional<std::string> host);

    const std::string address_;
    std::shared_ptr<::grpc::Channel> channel_;
    mutable std::mutex mutex_;
    std::optional<std::string> host_;
};

}  // namespace ondrel::platform::grpc
