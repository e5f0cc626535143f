/*
 * Runs client streams end to end against a server in the same process and checks what both sides
 * see. A typical test hands a handler to a LoopbackServer, makes a call on a channel, starts it
 * through startCall, half-closes it, drains the replies with receiveAll and then awaits the
 * CallResult. The helpers turn the callback interface into futures that the test thread can wait
 * on. The half-close matters with EchoServer, which sends its status only once the client's
 * messages have ended. What that server captures is shared with the test thread and read under its
 * mutex.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "platform/grpc/Call.h"
#include "platform/grpc/Channel.h"
#include "support/Await.h"

namespace ondrel::platform::grpc {
namespace {

using ondrel::test::await;
using test::LoopbackServer;
using test::testRoots;
using ::testing::ElementsAre;
using ::testing::Optional;

constexpr char kMethod[] = "/test.Echo/Stream";

// Receives one message the blocking way.
std::optional<std::string> receiveNow(Call& call) {
    std::promise<std::optional<std::string>> promise;
    auto future = promise.get_future();
    call.receive([&promise](std::optional<ReceivedMessage> m) {
        promise.set_value(m ? std::optional<std::string>(m->bytes) : std::nullopt);
    });
    // await wraps the callback's own optional in a second one, and value_or flattens the two. A
    // wait that yields nothing and the end of the stream therefore both come back as nullopt.
    return await(future).value_or(std::nullopt);
}

std::vector<std::string> receiveAll(Call& call) {
    std::vector<std::string> out;
    // Only nullopt ends the loop. An empty message is an optional holding "", which still counts
    // as true and is kept.
    while (auto message = receiveNow(call)) {
        out.push_back(*message);
    }
    return out;
}

// The call's start with a completion that fulfils the returned future.
std::future<CallResult> startCall(Call& call, const Metadata& metadata = {}) {
    // The completion runs after this function has returned, so the lambda shares ownership of the
    // promise instead of referring to a local.
    auto promise = std::make_shared<std::promise<CallResult>>();
    auto future = promise->get_future();
    call.start(metadata, [promise](const CallResult& result) { promise->set_value(result); });
    return future;
}

// Echoes every message with a prefix, then ends with OK and a trailer. It sends its
// initial metadata first and tells what the client sent.
struct EchoServer {
    // Guards the two fields below, which the handler writes while the test may be reading them.
    std::mutex mutex;
    Metadata requestMetadata;
    std::string host;

    // The handler captures this, so the EchoServer must outlive the server that runs it. The tests
    // declare it before the LoopbackServer, which is then destroyed first.
    Server::Handler handler() {
        return [this](std::shared_ptr<ServerCall> call) {
            {
                // The inner block releases the lock before anything is sent, so no call operation
                // runs while it is held.
                std::lock_guard lock(mutex);
                requestMetadata = call->requestMetadata();
                host = call->host();
            }
            call->sendInitialMetadata(Metadata::fromMap({{"x-initial", "hello"}}), nullptr);
            echo(call);
        };
    }

    // Keeps one receive outstanding at a time: each callback sends its reply and only then asks
    // for the next message, which keeps the replies in the order of the requests. The captured
    // shared_ptr keeps the call alive between messages. At the client's half-close the message is
    // nullopt, the status goes out and the chain stops.
    static void echo(const std::shared_ptr<ServerCall>& call) {
        call->receive([call](std::optional<ReceivedMessage> message) {
            if (!message) {
                call->sendStatus(0, "OK", Metadata::fromMap({{"x-trailer", "bye"}}), nullptr);
                return;
            }
            call->send("echo:" + message->bytes, nullptr);
            echo(call);
        });
    }
};

TEST(CallTest, RoundTripOverTlsCarriesMessagesMetadataAndStatus) {
    EchoServer echo;
    LoopbackServer server(echo.handler());
    auto channel = Channel::secure(server.address(), testRoots(), std::nullopt);
    auto call = channel->makeCall(kMethod);
    auto result = startCall(
        *call, Metadata::fromMap({{"authorization", "Bearer secret"}, {"x-client", "ondrel"}}));
    // The empty string in the middle shows that a message of zero length travels as a message and
    // does not end the stream: it comes back as "echo:".
    for (const char* message : {"one", "", "three"}) {
        call->send(message, nullptr);
    }
    std::promise<void> closed;
    auto closedFuture = closed.get_future();
    // Without the half-close the echo server would go on waiting for messages, and receiveAll
    // below would never see the end of the stream.
    call->closeSending([&closed] { closed.set_value(); });

    EXPECT_THAT(receiveAll(*call), ElementsAre("echo:one", "echo:", "echo:three"));
    EXPECT_EQ(receiveNow(*call), std::nullopt) << "the end of the stream repeats";
    EXPECT_TRUE(await(closedFuture));
    auto final = await(result);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->statusCode, 0);
    ASSERT_TRUE(final->initialMetadata);
    EXPECT_THAT(final->initialMetadata->value("x-initial"), Optional(std::string("hello")));
    ASSERT_TRUE(final->trailingMetadata);
    EXPECT_THAT(final->trailingMetadata->value("x-trailer"), Optional(std::string("bye")));
    EXPECT_FALSE(final->resultData);

    std::lock_guard lock(echo.mutex);
    EXPECT_THAT(echo.requestMetadata.value("authorization"),
                Optional(std::string("Bearer secret")));
    EXPECT_THAT(echo.requestMetadata.value("x-client"), Optional(std::string("ondrel")));
}

TEST(CallTest, TheServersStatusReachesTheCompletion) {
    struct Case {
        int code;
        std::string message;
        // An empty text and an absent one look the same to the client: code 7 with "denied" keeps
        // its text, while code 16 with "" gives nullopt.
        std::optional<std::string> expectedMessage;
    };
    // grpc++ hands the client no message with an OK status, whatever the server sent.
    for (const Case& c :
         {Case{0, "OK", std::nullopt}, Case{7, "denied", "denied"}, Case{16, "", std::nullopt}}) {
        LoopbackServer server([c](std::shared_ptr<ServerCall> call) {
            call->sendStatus(c.code, c.message, {}, nullptr);
        });
        // The channel's handle is a temporary that is gone after this statement, so the call has
        // to work without the caller holding on to the channel.
        auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
        auto result = startCall(*call);
        auto final = await(result);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->statusCode, c.code);
        EXPECT_EQ(final->statusMessage, c.expectedMessage) << c.code;
    }
}

TEST(CallTest, EmptyMetadataSendsNoEntriesOfOurs) {
    EchoServer echo;
    LoopbackServer server(echo.handler(), /*tls=*/false);
    auto call = Channel::insecure(server.address())->makeCall(kMethod);
    auto result = startCall(*call);
    call->closeSending(nullptr);
    EXPECT_TRUE(receiveAll(*call).empty());
    ASSERT_TRUE(await(result));
    std::lock_guard lock(echo.mutex);
    // gRPC adds user-agent to a request by itself, so the test allows that one key instead of
    // asking for no entries at all.
    for (const auto& [key, value] : echo.requestMetadata.entries()) {
        EXPECT_EQ(key, "user-agent") << "unexpected entry " << key;
    }
}

TEST(CallTest, ChannelHostBecomesTheAuthorityOfLaterCalls) {
    EchoServer echo;
    LoopbackServer server(echo.handler(), /*tls=*/false);
    auto channel = Channel::insecure(server.address());
    EXPECT_EQ(channel->host(), std::nullopt);
    // The host is set before makeCall because the test claims its effect only for calls made
    // afterwards. The channel is plain, so no certificate has a say in the name.
    channel->setHost("assistant.test");
    EXPECT_THAT(channel->host(), Optional(std::string("assistant.test")));
    auto call = channel->makeCall(kMethod);
    auto result = startCall(*call);
    call->closeSending(nullptr);
    ASSERT_TRUE(await(result));
    std::lock_guard lock(echo.mutex);
    EXPECT_EQ(echo.host, "assistant.test");
}

TEST(CallTest, SecureChannelHostIsCheckedAgainstTheCertificate) {
    EchoServer echo;
    LoopbackServer server(echo.handler());
    auto call =
        Channel::secure(server.address(), testRoots(), std::string("localhost"))->makeCall(kMethod);
    auto result = startCall(*call);
    call->closeSending(nullptr);
    auto final = await(result);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->statusCode, 0) << final->description();
    std::lock_guard lock(echo.mutex);
    EXPECT_EQ(echo.host, "localhost");
}

TEST(CallTest, MessagesThatArriveBeforeAnyReceiveAreKeptInOrder) {
    LoopbackServer server([](std::shared_ptr<ServerCall> call) {
        // Five messages are few enough for the client to read them all with nobody receiving. The
        // test relies on that, as it awaits the result before its first receive; a client with too
        // many unread messages stops reading.
        for (int i = 0; i < 5; ++i) {
            call->send(std::to_string(i), nullptr);
        }
        call->sendStatus(0, "", {}, nullptr);
    });
    auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
    auto result = startCall(*call);
    ASSERT_TRUE(await(result)) << "the call ends before anything is received";
    EXPECT_THAT(receiveAll(*call), ElementsAre("0", "1", "2", "3", "4"));
}

TEST(CallTest, ACallbackReceiveAndBlockingReceivesShareTheStreamInOrder) {
    constexpr int kCount = 300;
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler returns at once and leaves the waiting to a thread of its own, so the server is
    // not blocked while the test gets ready. The shared future is copied into both lambdas.
    LoopbackServer server([released](std::shared_ptr<ServerCall> call) {
        std::thread([call, released] {
            // Holds back message 0 until the test has armed its callback receive, so the first
            // message finds that receive already waiting.
            released.wait();
            for (int i = 0; i < kCount; ++i) {
                call->send(std::to_string(i), nullptr);
            }
            call->sendStatus(0, "", {}, nullptr);
        }).detach();
    });
    auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
    auto result = startCall(*call);

    std::mutex mutex;
    std::vector<std::string> handled;  // in the order the callbacks ran
    // Called from the callback as well as from the three receiver threads, hence the lock.
    auto record = [&](const std::string& m) {
        std::lock_guard lock(mutex);
        handled.push_back(m);
    };
    // Armed before anything arrives, as a conversation turn does; the blocking
    // receivers start while it is still outstanding.
    std::promise<std::optional<std::string>> first;
    auto firstFuture = first.get_future();
    call->receive([&](std::optional<ReceivedMessage> m) {
        if (m) {
            record(m->bytes);
        }
        first.set_value(m ? std::optional<std::string>(m->bytes) : std::nullopt);
    });
    std::vector<std::thread> receivers;
    std::atomic<int> received{0};
    for (int r = 0; r < 3; ++r) {
        receivers.emplace_back([&] {
            // The end of the stream repeats for each further receive, so all three threads get
            // their nullopt and leave the loop.
            while (auto m = receiveNow(*call)) {
                record(*m);
                ++received;
            }
        });
    }
    release.set_value();
    for (auto& t : receivers) {
        t.join();
    }
    ASSERT_TRUE(await(result));
    std::vector<std::string> expected;
    for (int i = 0; i < kCount; ++i) {
        expected.push_back(std::to_string(i));
    }
    // No lock is needed here: the receivers are joined, and the end they saw comes after message
    // 0, whose callback has recorded it by then. The copy is sorted because three threads record
    // on their own, so the order of handled need not be the stream's.
    std::vector<std::string> sorted = handled;
    // Compares as numbers, since as text "10" would come before "2".
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(sorted, expected) << "every message reaches exactly one receive";
    // The callback receive took one of the 300 messages and does not count it, which leaves 299
    // for the blocking receivers.
    EXPECT_EQ(received.load(), kCount - 1);
    EXPECT_THAT(await(firstFuture).value_or(std::nullopt), Optional(std::string("0")))
        << "the receive asked first gets the first message";
}

// A server that sends far more than the client takes: the client stops reading
// once a few messages lie unread, flow control holds the server back, and then
// everything arrives, in order, as the client takes it.
TEST(CallTest, AFloodingServerIsHeldBackAndLosesNothing) {
    constexpr int kMessages = 200;
    // 200 messages of 256 KiB make 50 MiB, far more than the flow-control windows let through
    // while nobody reads.
    constexpr std::size_t kSize = 256 * 1024;
    std::atomic<int> written{0};
    LoopbackServer server([&written](std::shared_ptr<ServerCall> call) {
        for (int i = 0; i < kMessages; ++i) {
            // The number in front identifies the message and the letter only pads it to kSize:
            // message 27 is "27:" followed by 'b', as 27 % 26 is 1.
            std::string message = std::to_string(i) + ":";
            message.resize(kSize, static_cast<char>('a' + i % 26));
            call->send(std::move(message), [&written](bool ok) { written += ok ? 1 : 0; });
        }
        call->sendStatus(0, "", {}, nullptr);
    });
    auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
    auto result = startCall(*call);
    // Nothing is received until the server's writes have stopped going out.
    int seen = -1;
    // Leaves the loop once written has stood still for ten polls in a row, about half a second, or
    // when all messages are out. As seen starts at -1, the first poll counts as a change even if
    // nothing has been written yet.
    for (int quiet = 0; quiet < 10 && written < kMessages;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quiet = written == seen ? quiet + 1 : 0;
        seen = written;
    }
    // What gets out depends on gRPC's flow-control windows, which grow with the
    // measured bandwidth (about 40 messages, more under ThreadSanitizer); a client
    // that reads everything takes all 200.
    EXPECT_LT(written.load(), kMessages / 2) << "the client read everything into memory";

    // Each receive makes room on the client, which lets the server's held-back writes go on until
    // the stream ends.
    const auto messages = receiveAll(*call);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        const auto& m = messages[static_cast<std::size_t>(i)];
        ASSERT_EQ(m.size(), kSize);
        ASSERT_EQ(m.substr(0, m.find(':')), std::to_string(i)) << "in stream order";
    }
    auto final = await(result);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->statusCode, 0);
    EXPECT_EQ(written.load(), kMessages);
}

// Sends and the half-close asked for on another thread while the start is still
// under way wait for it, instead of reaching a stream gRPC has not set up yet.
TEST(CallTest, SendsAndACloseDuringTheStartWaitForIt) {
    EchoServer echo;
    LoopbackServer server(echo.handler(), /*tls=*/false);
    auto channel = Channel::insecure(server.address());
    // The overlap of send and start is a matter of timing that a single round could miss, so fifty
    // fresh calls try for it.
    for (int i = 0; i < 50; ++i) {
        auto call = channel->makeCall(kMethod);
        std::atomic<bool> ready{false};
        std::thread sender([&] {
            ready = true;
            // A send before the start throws, so the thread tries again until one is accepted.
            // That makes the accepted send fall as early as possible, perhaps while start is still
            // running on the other thread.
            for (;;) {
                try {
                    call->send("x", nullptr);
                    break;
                } catch (const Error&) {  // not started yet
                }
            }
            call->closeSending(nullptr);
        });
        // Spins instead of sleeping, so that start begins while the sender is already in its retry
        // loop.
        while (!ready) {
        }
        auto result = startCall(*call);
        sender.join();
        // Exactly one echo: the attempts that threw left nothing behind to be sent later.
        EXPECT_THAT(receiveAll(*call), ElementsAre("echo:x"));
        ASSERT_TRUE(await(result));
    }
}

TEST(CallTest, OperationsThatCannotBeRequestedThrow) {
    // No server is started for this test. The refusals come from the state of the call itself,
    // whether or not a connection can be made.
    auto channel = Channel::insecure("127.0.0.1:1");
    auto unstarted = channel->makeCall(kMethod);
    EXPECT_THROW(unstarted->send("x", nullptr), Error);
    EXPECT_THROW(unstarted->receive([](std::optional<ReceivedMessage>) {}), Error);
    EXPECT_THROW(unstarted->closeSending(nullptr), Error);

    auto call = channel->makeCall(kMethod);
    auto result = startCall(*call);
    EXPECT_THROW(call->start({}, nullptr), Error);
    // The first half-close is accepted. After it both a second one and a further send are refused
    // with a throw, not through a handler.
    call->closeSending(nullptr);
    EXPECT_THROW(call->closeSending(nullptr), Error);
    EXPECT_THROW(call->send("late", nullptr), Error);
    ASSERT_TRUE(await(result));
}

TEST(CallTest, MetadataThatGrpcWouldRejectFailsTheStartWithoutShowingTheValue) {
    auto channel = Channel::insecure("127.0.0.1:1");
    // Each entry breaks one rule: an upper-case letter in the key, a space in the key, a line
    // break in the value, and an empty key.
    for (const auto& entry : std::vector<Metadata::Entry>{
             {"Upper", "v"}, {"bad key", "v"}, {"authorization", "Bearer a\nb"}, {"", "v"}}) {
        auto call = channel->makeCall(kMethod);
        try {
            call->start(Metadata::fromEntries({entry}), nullptr);
            ADD_FAILURE() << "started with key '" << entry.first << "'";
        } catch (const Error& e) {
            // The error may name the key but must not contain the value. For the entries whose
            // value is "v" this means that the text may not hold that letter anywhere.
            EXPECT_EQ(std::string(e.what()).find(entry.second), std::string::npos) << e.what();
        }
        EXPECT_THROW(call->send("x", nullptr), Error) << "a failed start leaves the call unstarted";
    }
}

TEST(CallTest, UntrustedServerFailsTheCallNotItsStart) {
    EchoServer echo;
    LoopbackServer server(echo.handler());
    // The system's roots do not include the test CA.
    auto call =
        Channel::secure(server.address(),
                        ondrel::test::readFile("/etc/ssl/certs/ca-certificates.crt"), std::nullopt)
            ->makeCall(kMethod);
    auto result = startCall(*call);
    std::promise<Error> sendError;
    auto sendErrorFuture = sendError.get_future();
    // Starting and sending both succeed as requests, because the handshake fails only later. The
    // failure then reaches the send's handler and the call's status, which is 14, gRPC's
    // UNAVAILABLE.
    call->send("x", [&sendError](const Error& e) { sendError.set_value(e); });
    EXPECT_EQ(receiveNow(*call), std::nullopt);
    auto final = await(result);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->statusCode, 14) << final->description();
    EXPECT_TRUE(await(sendErrorFuture)) << "an accepted send that fails goes to its handler";
    std::promise<void> closed;
    auto closedFuture = closed.get_future();
    // This is the call's first half-close, so it is not refused as a repeated one would be, even
    // though the call is already over.
    call->closeSending([&closed] { closed.set_value(); });
    EXPECT_TRUE(await(closedFuture)) << "closing an ended call completes at once";
}

TEST(CallTest, DroppedCallStillRunsToItsEnd) {
    EchoServer echo;
    LoopbackServer server(echo.handler());
    auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
    auto result = startCall(*call);
    call->send("x", nullptr);
    call->closeSending(nullptr);
    // Gives up the test's only handle while the call is under way; the completion still has to
    // run. The echo of "x" is never received, so an unread message must not keep the call from
    // ending either.
    call.reset();
    auto final = await(result);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->statusCode, 0);
}

TEST(CallTest, CallsTheServerLeavesUnansweredEndWithAStatus) {
    struct Case {
        bool sendInitialMetadataFirst;
        int expectedCode;
    };
    // A handler that returns without keeping the call drops it unanswered, which the client sees
    // as 12, UNIMPLEMENTED. Once initial metadata has gone out, the same neglect gives 2, UNKNOWN.
    for (const Case& c : {Case{false, 12}, Case{true, 2}}) {
        LoopbackServer server([c](std::shared_ptr<ServerCall> call) {
            if (c.sendInitialMetadataFirst) {
                // The completion holds the last handle; dropping it afterwards
                // abandons a call that has already answered.
                call->sendInitialMetadata({}, [call](bool) mutable { call.reset(); });
            }
        });
        auto call = Channel::secure(server.address(), testRoots(), std::nullopt)->makeCall(kMethod);
        auto result = startCall(*call);
        call->closeSending(nullptr);
        auto final = await(result);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->statusCode, c.expectedCode) << final->description();
    }
}

TEST(ServerTest, RunFailsWhenItCannotListen) {
    auto first = Server::insecure("127.0.0.1:0");
    first->run([](std::shared_ptr<ServerCall>) {});
    EXPECT_THROW(first->run([](std::shared_ptr<ServerCall>) {}), Error);
    // first stays alive to the end of the test and so keeps its port occupied. Creating the second
    // server on that port succeeds; only run reports the conflict.
    auto taken = Server::insecure("127.0.0.1:" + std::to_string(first->port()));
    EXPECT_THROW(taken->run([](std::shared_ptr<ServerCall>) {}), Error);
    // Port 0 rules out a conflict over the port, and the certificate is a real one, so the key is
    // what makes run throw.
    auto badKey = Server::secure("127.0.0.1:0", "not a key",
                                 ondrel::test::readFile(ondrel::test::testCertPath("server.pem")));
    EXPECT_THROW(badKey->run([](std::shared_ptr<ServerCall>) {}), Error);
}

}  // namespace
}  // namespace ondrel::platform::grpc
