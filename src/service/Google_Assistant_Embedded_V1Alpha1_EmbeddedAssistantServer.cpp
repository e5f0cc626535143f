/*
 * Builds a gRPC server, with or without TLS, and routes its incoming calls to a provider. For TLS,
 * the certificate and key files are loaded and checked as text first, and a failure there gives a
 * null server. Once start has run, a call is logged, matched against the Converse path, wrapped in
 * a session and run on the chosen queue.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/grpc/Server.h"
#include "platform/grpc/ServerCall.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService.h"

namespace ondrel {

using Server = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer;
using ConverseSession = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession;

namespace {

bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // The lead byte tells how many continuation bytes follow: 0xC3 is 110xxxxx in bits, so one
        // does. 0xC0 and 0xC1 could only spell ASCII in two bytes, and values above 0xF4 lie past
        // U+10FFFF, so both groups are refused.
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails: a lone 0xC3 gives 0 + 1 >= 1.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) !=
                0x80) {
                return false;
            }
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// An empty file yields an empty string, not nullopt, and so counts as read.
std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    std::string text = out.str();
    if (!isUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Server::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer(
    std::string address, std::unique_ptr<platform::grpc::Server> server,
    std::shared_ptr<Provider> provider)
    : address_(std::move(address)), server_(std::move(server)), provider_(std::move(provider)) {}

// Defaulted here, where platform::grpc::Server is a complete type; the header only declares it,
// and unique_ptr needs the full type to delete it.
Server::~Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer() = default;

std::shared_ptr<Server> Server::insecure(std::string address, std::shared_ptr<Provider> provider) {
    // A separate statement, because address is moved away in the next one.
    auto server = platform::grpc::Server::insecure(address);
    return std::shared_ptr<Server>(
        new Server(std::move(address), std::move(server), std::move(provider)));
}

std::shared_ptr<Server> Server::secure(std::string address,
                                       const std::filesystem::path& certificateFile,
                                       const std::filesystem::path& keyFile,
                                       std::shared_ptr<Provider> provider) {
    const auto certificate = readText(certificateFile);
    if (!certificate) {
        return nullptr;
    }
    const auto key = readText(keyFile);
    if (!key) {
        return nullptr;
    }
    // The key comes before the certificate here, the reverse of this function's own parameters;
    // both are strings, so the compiler would not notice a swap.
    auto server = platform::grpc::Server::secure(address, *key, *certificate);
    return std::shared_ptr<Server>(
        new Server(std::move(address), std::move(server), std::move(provider)));
}

Server::Queue Server::defaultQueue() {
    return [](std::function<void()> work) { platform::Dispatch::globalAsync(std::move(work)); };
}

int Server::port() const {
    return server_->port();
}

void Server::start(Queue queue) {
    // Without a provider the server never starts listening, and the caller gets no exception.
    if (!provider_) {
        return;
    }
    // The handler captures copies of the provider and queue rather than this, so it does not reach
    // back into the server object.
    server_->run([provider = provider_,
                  queue = std::move(queue)](std::shared_ptr<platform::grpc::ServerCall> call) {
        platform::log("Server received request to " + call->host() + " calling " +
                      call->methodPath() + " from " + call->peer() + " with " +
                      call->requestMetadata().description());
        if (call->methodPath() !=
            Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService::conversePath) {
            return;
        }
        // The call is moved only now, after its last use above. This local pointer ends with the
        // handler; what run captured keeps the session alive.
        std::shared_ptr<ConverseSession> session(new ConverseSession(std::move(call), provider));
        session->run(queue);
    });
}

}  // namespace ondrel
