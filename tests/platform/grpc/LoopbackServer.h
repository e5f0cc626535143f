#pragma once

#include <memory>
#include <string>

#include "platform/grpc/Server.h"
#include "platform/grpc/ServerCall.h"
#include "support/TestFiles.h"

namespace ondrel::platform::grpc::test {

// A TLS (or plain) server on 127.0.0.1 with a port picked by the system, running
// the handler given; it stops when it goes out of scope.
class LoopbackServer {
public:
    explicit LoopbackServer(Server::Handler handler, bool tls = true) {
        server_ =
            tls ? Server::secure("127.0.0.1:0",
                                 ondrel::test::readFile(ondrel::test::testCertPath("server.key")),
                                 ondrel::test::readFile(ondrel::test::testCertPath("server.pem")))
                : Server::insecure("127.0.0.1:0");
        server_->run(std::move(handler));
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    int port() const { return server_->port(); }

private:
    std::unique_ptr<Server> server_;
};

inline std::string testRoots() {
    return ondrel::test::readFile(ondrel::test::testCertPath("ca.pem"));
}

}  // namespace ondrel::platform::grpc::test
