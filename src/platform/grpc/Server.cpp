/*
 * Puts a generic callback service behind one listening port and turns each incoming call into a
 * ServerStream, with a ServerCall as the handler's handle on it. A factory prepares the library
 * and the credentials, run binds and starts, and the destructor shuts down. The members change
 * only once listening has succeeded, so run can be tried again after it failed to listen. service_
 * is declared before server_, so the gRPC server is destroyed before the service it calls into.
 */
#include "platform/grpc/Server.h"

#include <grpc/impl/codegen/grpc_types.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <exception>

#include "platform/Log.h"
#include "platform/grpc/Error.h"
#include "platform/grpc/Library.h"
#include "platform/grpc/ServerCall.h"
#include "platform/grpc/ServerStream.h"

namespace ondrel::platform::grpc {

class Server::Service final : public ::grpc::CallbackGenericService {
public:
    explicit Service(Server::Handler handler) : handler_(std::move(handler)) {}

    ::grpc::ServerGenericBidiReactor* CreateReactor(
        ::grpc::GenericCallbackServerContext* context) override {
        auto stream = std::make_shared<ServerStream>(context);
        // This must come before the handler: it takes the self-reference that keeps the stream
        // alive when the handler drops the call at once.
        stream->begin();
        try {
            // If the handler throws without having kept a copy, the last handle goes during
            // unwinding and ServerCall's destructor ends the call, with UNIMPLEMENTED if nothing
            // was sent.
            handler_(std::shared_ptr<ServerCall>(new ServerCall(stream)));
        } catch (const std::exception& e) {
            log(std::string("gRPC server handler threw: ") + e.what());
        } catch (...) {
            log("gRPC server handler threw");
        }
        // gRPC holds the reactor by this pointer until OnDone; the stream's own
        // reference keeps it alive that long.
        return stream.get();
    }

private:
    Server::Handler handler_;
};

Server::Server(std::string address, std::shared_ptr<::grpc::ServerCredentials> credentials)
    : address_(std::move(address)), credentials_(std::move(credentials)) {}

std::unique_ptr<Server> Server::insecure(std::string address) {
    initializeLibrary();
    return std::unique_ptr<Server>(
        new Server(std::move(address), ::grpc::InsecureServerCredentials()));
}

std::unique_ptr<Server> Server::secure(std::string address, std::string privateKeyPem,
                                       std::string certificateChainPem) {
    initializeLibrary();
    ::grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back(
        {std::move(privateKeyPem), std::move(certificateChainPem)});
    return std::unique_ptr<Server>(
        new Server(std::move(address), ::grpc::SslServerCredentials(options)));
}

Server::~Server() {
    if (server_) {
        // A deadline of now cancels every call still in progress at once.
        server_->Shutdown(std::chrono::system_clock::now());
        server_->Wait();
    }
}

void Server::run(Handler handler) {
    if (server_) {
        throw Error("the server on " + address_ + " already runs");
    }
    auto service = std::make_unique<Service>(std::move(handler));
    ::grpc::ServerBuilder builder;
    int port = 0;
    // Without this gRPC binds with SO_REUSEPORT, and a second server on a taken port
    // would quietly share it instead of failing.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.AddListeningPort(address_, credentials_, &port);
    builder.RegisterCallbackGenericService(service.get());
    std::unique_ptr<::grpc::Server> server = builder.BuildAndStart();
    // port stays 0 when binding fails, even if a server object came back. For an address that asks
    // for port 0 it holds the picked port, so 0 always means failure here.
    if (!server || port == 0) {
        if (server) {
            server->Shutdown(std::chrono::system_clock::now());
        }
        throw Error("the server cannot listen on " + address_);
    }
    service_ = std::move(service);
    server_ = std::move(server);
    port_ = port;
}

}  // namespace ondrel::platform::grpc
