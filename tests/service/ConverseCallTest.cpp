/*
 * Drives the client half of a Converse call over TLS on the loopback and checks what a caller sees
 * when responses arrive, fail to decode or run out. RawServer reads a call to the end of the
 * client's messages and only then answers, so a test has to close its sending side before a
 * receive can finish; startAndClose does both steps. The server also notes the metadata and path
 * of its calls under a mutex, and tests read copies of them afterwards. The last test uses an
 * address with no server behind it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/grpc/Server.h"
#include "platform/grpc/ServerCall.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService.h"
#include "support/Await.h"
#include "support/TestFiles.h"

namespace ondrel {
namespace {

using ClientError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError;
using ConverseCall = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;
using Service = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;
using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using platform::grpc::Metadata;
using test::await;
using test::readFile;
using test::testCertPath;

// A byte-level server, so a test can send exactly the bytes it wants: each call
// gets `messages` once the client has closed its side, then status OK.
class RawServer {
public:
    explicit RawServer(std::vector<std::string> messages) : messages_(std::move(messages)) {
        server_ =
            platform::grpc::Server::secure("127.0.0.1:0", readFile(testCertPath("server.key")),
                                           readFile(testCertPath("server.pem")));
        // The lock covers just the two push_backs, so entry i of both vectors belongs to the same
        // call, and it is released before the reply starts.
        server_->run([this](std::shared_ptr<platform::grpc::ServerCall> call) {
            {
                std::lock_guard lock(mutex_);
                metadata_.push_back(call->requestMetadata());
                paths_.push_back(call->methodPath());
            }
            drainThenReply(call);
        });
    }

    std::shared_ptr<Service> service() {
        return Service::secure(address(), readFile(testCertPath("ca.pem")), std::nullopt);
    }
    // The server was bound to port 0, which makes the system pick a free port, so the real number
    // has to come from the running server.
    std::string address() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    std::vector<Metadata> metadata() {
        std::lock_guard lock(mutex_);
        return metadata_;
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    void drainThenReply(const std::shared_ptr<platform::grpc::ServerCall>& call) {
        // Asks for one message and, when it comes, calls itself for the next, so a call with two
        // messages takes three receives. An empty optional means the client has closed its side.
        // The lambda holds the call by shared pointer, which keeps it alive between receives.
        call->receive([this, call](std::optional<platform::grpc::ReceivedMessage> message) {
            if (message) {
                drainThenReply(call);
                return;
            }
            for (const auto& m : messages_) {
                call->send(m, nullptr);
            }
            call->sendStatus(0, "", {}, nullptr);
        });
    }

    // Const, so handlers can read it without the lock; the same list is replayed to every call.
    const std::vector<std::string> messages_;
    std::mutex mutex_;
    std::vector<Metadata> metadata_;
    std::vector<std::string> paths_;
    // Last, so it stops, and its handler with it, before what the handler writes to.
    std::unique_ptr<platform::grpc::Server> server_;
};

std::shared_ptr<ConverseCall> startAndClose(
    Service& service, std::future<platform::grpc::CallResult>* ended = nullptr) {
    // Shared with the lambda, because the call can end after this function has returned. When
    // `ended` is null the result is still stored, and nobody reads it.
    auto promise = std::make_shared<std::promise<platform::grpc::CallResult>>();
    if (ended) {
        *ended = promise->get_future();
    }
    auto call = service.startConverse(
        [promise](const platform::grpc::CallResult& r) { promise->set_value(r); });
    call->closeSendingBlocking();
    return call;
}

struct ReceiveCase {
    const char* name;
    std::string bytes;  // one message, or none when `none`
    bool none;
    // Empty when the bytes decode to a response.
    std::optional<ClientError::Case> error;
};

TEST(ConverseCallTest, ReceivesReportEndsAndUndecodableBytesTheSameWayInBothForms) {
    const std::vector<ReceiveCase> cases = {
        {"no message at all", "", true, ClientError::Case::endOfStream},
        {"a zero-length message", "", false, std::nullopt},
        {"bytes that do not decode", std::string("\x0a\xff\xff", 3), false,
         ClientError::Case::invalidMessageReceived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list and a list holding one empty string are different cases: the first sends a
        // bare status, the second a zero-length message before it.
        RawServer server(c.none ? std::vector<std::string>{} : std::vector<std::string>{c.bytes});
        auto service = server.service();

        // With a completion.
        auto call = startAndClose(*service);
        std::promise<std::pair<std::optional<Response>, std::optional<ClientError>>> got;
        auto future = got.get_future();
        call->receiveResponse([&got](std::optional<Response> r, std::optional<ClientError> e) {
            got.set_value({std::move(r), std::move(e)});
        });
        auto outcome = await(future);
        ASSERT_TRUE(outcome);
        // Comparing the two flags for inequality fails both when neither is set and when both are.
        EXPECT_NE(outcome->first.has_value(), outcome->second.has_value())
            << "exactly one of the two";
        if (c.error) {
            ASSERT_TRUE(outcome->second);
            EXPECT_EQ(outcome->second->errorCase(), *c.error);
        } else {
            ASSERT_TRUE(outcome->first);
            EXPECT_FALSE(outcome->first->converseResponse().has_value());
            EXPECT_EQ(outcome->first->unknownFields(), "");
        }

        // Blocking.
        auto blocking = startAndClose(*service);
        if (c.error) {
            try {
                blocking->receiveResponseBlocking();
                ADD_FAILURE() << "no throw";
            } catch (const ClientError& e) {
                EXPECT_EQ(e.errorCase(), *c.error);
            }
        } else {
            // Zero bytes decode to a message with nothing set, equal to a default Response.
            // RawServer sent just one message, so the second receive meets the end and throws.
            EXPECT_EQ(blocking->receiveResponseBlocking(), Response());
            EXPECT_THROW(blocking->receiveResponseBlocking(), ClientError) << "then the end";
        }
    }
}

TEST(ConverseCallTest, MetadataIsTakenWhenACallStarts) {
    RawServer server({});
    auto service = server.service();
    EXPECT_TRUE(service->metadata().empty());
    auto bare = startAndClose(*service);
    // Each call runs to its end before the next starts, so the server sees them in order.
    EXPECT_THROW(bare->receiveResponseBlocking(), ClientError);

    service->setMetadata(Metadata::fromMap({{"authorization", "Bearer one"}}));
    std::future<platform::grpc::CallResult> firstEnded;
    auto promise = std::make_shared<std::promise<platform::grpc::CallResult>>();
    firstEnded = promise->get_future();
    auto first = service->startConverse(
        [promise](const platform::grpc::CallResult& r) { promise->set_value(r); });
    // Changed while the first call is still open. The server must see "Bearer one" for that call,
    // since it took its metadata in startConverse.
    service->setMetadata(Metadata::fromMap({{"authorization", "Bearer two"}}));
    first->closeSendingBlocking();
    // Waiting for the end here keeps the second call from overtaking the first, which the indexes
    // below rely on.
    ASSERT_TRUE(await(firstEnded));
    auto second = startAndClose(*service);
    EXPECT_THROW(second->receiveResponseBlocking(), ClientError);

    const auto metadata = server.metadata();
    ASSERT_EQ(metadata.size(), 3u);
    EXPECT_EQ(metadata[0].value("authorization"), std::nullopt) << "empty metadata sends no entry";
    EXPECT_EQ(metadata[1].value("authorization"), "Bearer one");
    EXPECT_EQ(metadata[2].value("authorization"), "Bearer two");
    EXPECT_THAT(server.paths(), ::testing::Each(std::string(Service::conversePath)));
    // One slash, 52 characters of service name and the 9 of "/Converse" make 62.
    EXPECT_EQ(std::string(Service::conversePath).size(), 62u);
}

// Both forms throw from the call itself; the one that takes a completion does not report the
// second close through it.
TEST(ConverseCallTest, ClosingTwiceThrowsAtOnce) {
    RawServer server({});
    auto service = server.service();
    auto call = startAndClose(*service);  // returned only after the close completed
    EXPECT_THROW(call->closeSendingBlocking(), platform::grpc::Error);
    EXPECT_THROW(call->closeSending(nullptr), platform::grpc::Error);
}

TEST(ConverseCallTest, ServiceThatCannotReachItsAddressReportsItInTheFinalResult) {
    // Nothing listens on port 1 of the loopback.
    auto service = Service::secure("127.0.0.1:1", readFile(testCertPath("ca.pem")), std::nullopt);
    std::future<platform::grpc::CallResult> ended;
    auto call = startAndClose(*service, &ended);
    auto result = await(ended);
    ASSERT_TRUE(result);
    // 14 is UNAVAILABLE in gRPC. The failed connection shows up in the call's result, not as an
    // exception from Service::secure or from closing the sending side.
    EXPECT_EQ(result->statusCode, 14) << result->description();
    EXPECT_THROW(call->receiveResponseBlocking(), ClientError);
}

}  // namespace
}  // namespace ondrel
