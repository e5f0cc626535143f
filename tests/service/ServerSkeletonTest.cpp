/*
 * Tests the server skeleton from both ends: a raw gRPC client sends chosen bytes to a chosen path,
 * while a provider counts what the skeleton delivers as decoded requests. The provider reports its
 * count through a promise and the client its final status through a future, so a test waits on
 * both before judging a call. Captured log lines show what the server wrote about it. A last test,
 * without the fixture, checks that unusable certificate files give no server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "ConverseTestServer.h"
#include "platform/grpc/Call.h"
#include "platform/grpc/Channel.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService.h"
#include "support/Await.h"
#include "support/LogCapture.h"

namespace ondrel::test {
namespace {

using Server = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer;
using ServerError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError;
using platform::grpc::CallResult;
using platform::grpc::Metadata;

// Calls the server with raw bytes on any method path; each test's provider tells
// what the skeleton gave it.
struct RawClient {
    std::shared_ptr<platform::grpc::Channel> channel;
    std::shared_ptr<platform::grpc::Call> call;
    std::future<CallResult> ended;

    RawClient(const std::string& address, const std::string& path,
              const std::vector<std::string>& messages) {
        channel = platform::grpc::Channel::secure(address, readFile(testCertPath("ca.pem")),
                                                  std::nullopt);
        // The path goes in unchecked, so a test can name methods the service does not have.
        call = channel->makeCall(path);
        auto promise = std::make_shared<std::promise<CallResult>>();
        ended = promise->get_future();
        // The extra entry lets a test find this call's metadata in the server's log line.
        call->start(Metadata::fromMap({{"x-test", "1"}}),
                    [promise](const CallResult& r) { promise->set_value(r); });
        for (const auto& m : messages) {
            // Sends are queued without waiting for one another, and the close follows them.
            call->send(m, nullptr);
        }
        call->closeSending(nullptr);
    }
};

struct Outcome {
    int requests = 0;
    bool endOfStream = false;
};

// Receives until the end, then closes with whatever status the test set up.
class CountingProvider final : public Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider {
public:
    // Runs after the last receive and before close, the latest point at which a status can still
    // be set. Tests assign it before they start a client.
    std::function<void(Session&)> beforeClose;
    // Can be set only once, so one provider serves a single completed call; a second would throw
    // from set_value.
    std::promise<Outcome> done;
    std::atomic<int> calls{0};

    void converse(Session& session) override {
        ++calls;
        Outcome outcome;
        for (;;) {
            try {
                session.receive();
                // Reached only when receive returned, so a message that does not decode is not
                // counted.
                ++outcome.requests;
            } catch (const ServerError&) {
                outcome.endOfStream = true;
                break;
            }
        }
        if (beforeClose) {
            beforeClose(session);
        }
        session.close();
        // Set after close, so whoever gets the outcome knows the session has been closed.
        done.set_value(outcome);
    }
};

class ServerSkeletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = Server::secure("127.0.0.1:0", testCertPath("server.pem"),
                                testCertPath("server.key"), provider);
        ASSERT_TRUE(server);
        server->start();
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server->port()); }

    // Declared first and so destroyed last, which keeps the capture in place while the server
    // shuts down.
    LogCapture log;
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<Server> server;
};

TEST_F(ServerSkeletonTest, ClientThatClosesAtOnceGetsTheDefaultStatus) {
    provider->beforeClose = [](Session& session) {
        session.setInitialMetadata(Metadata::fromMap({{"x-late", "1"}}));
    };
    RawClient client(address(),
                     Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService::conversePath, {});
    // The call may already be over here; the promise keeps the value until the future asks for it.
    auto done = provider->done.get_future();
    auto outcome = await(done);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->requests, 0);
    EXPECT_TRUE(outcome->endOfStream);
    auto result = await(client.ended);
    ASSERT_TRUE(result);
    // Nothing set a status, and the session closed with 0, which is OK in gRPC.
    EXPECT_EQ(result->statusCode, 0);
    ASSERT_TRUE(result->trailingMetadata);
    EXPECT_TRUE(result->trailingMetadata->empty());
    ASSERT_TRUE(result->initialMetadata);
    EXPECT_EQ(result->initialMetadata->value("x-late"), std::nullopt) << "sent before converse";
    ASSERT_TRUE(log.waitForLine("Server received request to "));
    const auto line = log.linesStartingWith("Server received request to ").front();
    EXPECT_THAT(line, ::testing::HasSubstr(
                          " calling /google.assistant.embedded.v1alpha1.EmbeddedAssistant/Converse "
                          "from ipv4:127.0.0.1:"));
    EXPECT_THAT(line, ::testing::HasSubstr("x-test: \"1\""));
}

TEST_F(ServerSkeletonTest, UndecodableRequestIsLoggedAndEndsTheReceives) {
    provider->beforeClose = [](Session& session) {
        session.setStatusCode(9);
        session.setStatusMessage("no more");
    };
    // Sent as good, bad, good. The first is counted, the second makes receive throw and ends the
    // provider's loop, and the third is never received, hence a count of 1.
    Google_Assistant_Embedded_V1alpha1_ConverseRequest good;
    good.setAudioIn("abc");
    RawClient client(address(),
                     Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService::conversePath,
                     {good.serializedBytes(), std::string("\x12\x7f", 2), good.serializedBytes()});
    auto done = provider->done.get_future();
    auto outcome = await(done);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->requests, 1) << "the bad message ends the receive as the end of the stream";
    ASSERT_TRUE(log.waitForLine("error "));
    auto result = await(client.ended);
    ASSERT_TRUE(result);
    // The status set before close still reaches the client, although a request failed to decode.
    EXPECT_EQ(result->statusCode, 9);
    EXPECT_EQ(result->statusMessage, "no more");
}

// The three paths differ from the real one in the case of the method, in the method and in the
// service, so the match has to be exact on the whole path.
TEST_F(ServerSkeletonTest, OtherMethodPathsGetNoSession) {
    for (const char* path : {"/google.assistant.embedded.v1alpha1.EmbeddedAssistant/converse",
                             "/google.assistant.embedded.v1alpha1.EmbeddedAssistant/Assist",
                             "/other.Service/Converse"}) {
        SCOPED_TRACE(path);
        RawClient client(address(), path, {});
        auto result = await(client.ended);
        ASSERT_TRUE(result);
        // 12 is UNIMPLEMENTED in gRPC.
        EXPECT_EQ(result->statusCode, 12) << "the gRPC layer ends an unanswered call";
    }
    log.sync();
    EXPECT_EQ(log.countStartingWith("Server received request to "), 3u);
    // Three request lines and one sync mark make 4, so an extra line logged for a refused call
    // would fail here.
    EXPECT_EQ(log.lines().size(), 4u) << "nothing but those lines (and the sync mark)";
    EXPECT_EQ(provider->calls.load(), 0);
}

TEST(ServerSkeletonFilesTest, UnreadableCertificateOrKeyGivesNoServer) {
    const auto dir = std::filesystem::temp_directory_path() / "ondrel-skeleton-test";
    std::filesystem::create_directories(dir);
    const auto binary = dir / "binary.pem";
    // The explicit length keeps the final zero byte, which a plain C string would lose.
    std::ofstream(binary, std::ios::binary) << std::string("\xff\xfe\x00", 3);
    auto provider = std::make_shared<CountingProvider>();
    struct Case {
        std::filesystem::path cert, key;
    };
    // Each case spoils one file and leaves the other good, so a null result can only come from the
    // spoiled one.
    for (const Case& c : {Case{testCertPath("server.pem"), dir / "missing.key"},
                          Case{dir / "missing.pem", testCertPath("server.key")},
                          Case{binary, testCertPath("server.key")}}) {
        EXPECT_EQ(Server::secure("127.0.0.1:0", c.cert, c.key, provider), nullptr)
            << c.cert << " " << c.key;
    }
}

}  // namespace
}  // namespace ondrel::test
