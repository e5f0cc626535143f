#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession.h"

namespace ondrel::platform::grpc {
class Server;
}

namespace ondrel {

class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider;

// The server side of the assistant service: accepts calls on an address and hands
// every Converse call, as a session, to the provider. Calls of other methods get
// nothing from it (the gRPC layer ends them as unimplemented).
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer {
public:
    using Provider = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider;
    using Queue = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession::Queue;

    // No transport security.
    static std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer> insecure(
        std::string address, std::shared_ptr<Provider> provider);
    // TLS with the PEM certificate chain and private key read from the two files;
    // nothing (and nothing logged) when either cannot be read as UTF-8 text.
    static std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer> secure(
        std::string address, const std::filesystem::path& certificateFile,
        const std::filesystem::path& keyFile, std::shared_ptr<Provider> provider);

    virtual ~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer();

    // Starts serving and returns at once; every call's converse runs on queue (by
    // default the global queue). Throws when the server cannot listen.
    virtual void start(Queue queue = defaultQueue());

    // The port it listens on once started, the one the system picked for port 0.
    int port() const;

    static Queue defaultQueue();

private:
    Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer(
        std::string address, std::unique_ptr<platform::grpc::Server> server,
        std::shared_ptr<Provider> provider);

    const std::string address_;
    const std::unique_ptr<platform::grpc::Server> server_;
    const std::shared_ptr<Provider> provider_;
};

}  // namespace ondrel
