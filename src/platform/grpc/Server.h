#pragma once

#include <functional>
#include <memory>
#include <string>

namespace grpc {
class Server;
class ServerCredentials;
}  // namespace grpc

namespace ondrel::platform::grpc {

class ServerCall;

// A gRPC server on one address whose every incoming call, whatever its method path,
// goes to one handler as bytes. It serves on gRPC's own threads from run until it
// is destroyed.
class Server {
public:
    // Runs once per incoming call, on a gRPC thread; it should not block.
    using Handler = std::function<void(std::shared_ptr<ServerCall>)>;

    static std::unique_ptr<Server> insecure(std::string address);
    // TLS with the PEM private key and certificate chain given as text.
    static std::unique_ptr<Server> secure(std::string address, std::string privateKeyPem,
                                          std::string certificateChainPem);

    // Cancels the calls still in progress and waits until gRPC is done with them.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening and returns at once. Throws Error when the server cannot
    // listen (the address is taken or malformed, the key does not match) or when it
    // already runs.
    void run(Handler handler);

    // The port it listens on once running: the one picked when the address asked for
    // port 0.
    int port() const { return port_; }
    const std::string& address() const { return address_; }

private:
    class Service;
    Server(std::string address, std::shared_ptr<::grpc::ServerCredentials> credentials);

    const std::string address_;
    const std::shared_ptr<::grpc::ServerCredentials> credentials_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<::grpc::Server> server_;
    int port_ = 0;
};

}  // namespace ondrel::platform::grpc
