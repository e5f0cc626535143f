/*
 * Drives API against a local test server, one turn at a time, and checks the requests the server
 * received, the delegate's recorded calls and the log lines. A turn is beginConversation, then
 * frames if the test sends them, then endAudio; the drain that follows runs on its own, so tests
 * wait for its log lines before they look at results. Scripts decide what the server answers, and
 * state carried from one turn shows up in the next turn's configuration. A silent port and an
 * empty roots folder provide the calls that fail late and those that fail at the start.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

#include "ConverseTestServer.h"
#include "RecordingDelegate.h"
#include "service/API.h"
#include "support/Await.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"

namespace ondrel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using MicrophoneMode = Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode;
using Encoding = Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding;
using OutEncoding = Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding;

// Recorded once for each response that brings no display text of its own, whether that is a
// result, audio, an event or an error, so expected lists below repeat it per response.
constexpr char kSpeaking[] = "updateResponseText Speaking response...";

// Sends the script's responses one after another.
ConverseTestServer::Script reply(std::vector<Response> responses) {
    // The script owns its responses because it runs after this function has returned, and again
    // for every later call until another script is set.
    return [responses = std::move(responses)](Session& session) {
        for (const auto& r : responses) {
            session.send(r);
        }
    };
}

// Members are destroyed in reverse order, so the log capture, declared first, starts before the
// server and outlasts it. Tests reach the API through makeApi, which takes whatever delegate the
// fixture holds at that moment.
class APITest : public ::testing::Test {
protected:
    std::shared_ptr<API> makeApi(const std::string& token = "test-token") {
        return API::create(delegate, {server.address(), readFile(testCertPath("ca.pem")), token});
    }

    // One whole turn: the configuration, no audio, the half-close, and the drain to
    // its end (every turn's drain ends with "close catch ").
    void runTurn(API& api, std::int32_t volume = 100) {
        // The log keeps the lines of earlier turns, so the wait is for one more than there were.
        // On a test's second turn the count is 1 and the wait is for 2; waiting for just one line
        // would return at once, before this turn had ended.
        const std::size_t drains = log.countStartingWith("close catch ");
        api.beginConversation(volume);
        api.endAudio();
        ASSERT_TRUE(log.waitForLine("close catch ", drains + 1));
    }

    LogCapture log;
    ConverseTestServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Compares the recorded requests byte for byte. No script is set, so the server sends no response
// and the delegate must stay untouched.
TEST_F(APITest, FirstTurnSendsTheConfigurationThenOneRequestPerFrame) {
    auto api = makeApi();
    api->beginConversation(150);
    // The two channels differ in every sample but one at most, so a swap or a mix of them would
    // show in the bytes sent.
    std::vector<std::int16_t> left(1600), right(1600, -1);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The sum is unsigned and wraps for small i; narrowing to 16 bits brings back the negative
        // value. The ramp runs from -3000 at i = 0 to 1599 * 7 - 3000 = 8193, so every sample
        // fits.
        left[i] = static_cast<std::int16_t>(i * 7 - 3000);
    }
    const std::int16_t* channels[2] = {left.data(), right.data()};
    api->sendAudioFrame(channels, 1600);
    api->sendAudioFrame(channels, 0);
    api->endAudio();
    ASSERT_TRUE(log.waitForLine("close catch "));
    ASSERT_TRUE(log.waitForLine("Closed send"));

    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The configuration and two frames. The half-close ends the stream without adding a request.
    ASSERT_EQ(calls[0].size(), 3u);
    const auto config = calls[0][0].config();
    ASSERT_TRUE(calls[0][0].hasConfig());
    EXPECT_EQ(config.audioInConfig().encoding(), Encoding::linear16);
    EXPECT_EQ(config.audioInConfig().sampleRateHertz(), 16000);
    EXPECT_EQ(config.audioOutConfig().encoding(), OutEncoding::mp3);
    EXPECT_EQ(config.audioOutConfig().sampleRateHertz(), 16000);
    EXPECT_EQ(config.audioOutConfig().volumePercentage(), 150) << "passed on unchanged";
    EXPECT_TRUE(config.hasConverseState()) << "present even on the first turn";
    EXPECT_EQ(config.converseState().conversationState(), "");

    ASSERT_TRUE(calls[0][1].hasAudioIn());
    // 1600 samples of two bytes make 3200 bytes, expected in the machine's own byte order.
    EXPECT_EQ(calls[0][1].audioIn(), std::string(reinterpret_cast<const char*>(left.data()), 3200))
        << "channel 0 only";
    EXPECT_TRUE(calls[0][2].hasAudioIn()) << "an empty frame is still an audio request";
    EXPECT_EQ(calls[0][2].audioIn(), "");
    EXPECT_EQ(log.countStartingWith("Closed send"), 1u);
    EXPECT_THAT(delegate->calls(), IsEmpty());
}

// The result's state and its follow-on mode are used separately: resumeFollowUp uses up the mode,
// so the second call adds no startListening, while the state stays for the next turn's
// configuration.
TEST_F(APITest, FollowOnTurnCarriesTheLastStateAndResumesOnce) {
    server.setScript(reply(
        {resultResponse("set an alarm", "state-A", MicrophoneMode::dialogFollowOn.rawValue())}));
    auto api = makeApi();
    runTurn(*api);
    api->resumeFollowUp();
    api->resumeFollowUp();
    EXPECT_THAT(delegate->calls(),
                ElementsAre("updateRequestText set an alarm", kSpeaking, "startListening"));

    runTurn(*api);
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1][0].config().converseState().conversationState(), "state-A");
}

// One scripted turn and its expected effects. delegateCalls is the full list in order, nextState
// is the state the following turn must send, and followUp tells whether resumeFollowUp starts
// listening after the turn.
struct ResponseCase {
    const char* name;
    std::vector<Response> responses;
    std::vector<std::string> delegateCalls;
    std::string reply;  // what playResponse gets, empty for no call
    std::string nextState;
    bool followUp;
};

// The last response decides what outlives the turn. In the first case the result brings s1 and
// follow-on, but the audio after it carries neither, so the next turn sends an empty state and
// resumeFollowUp does nothing. An error after s3 clears it in the same way, while s2 and s4
// survive because they come last. Audio pieces are joined: "ab" and "c" give a single playResponse
// of 3 bytes.
TEST_F(APITest, ResponsesAreHandledWhateverTheyCarry) {
    const std::vector<ResponseCase> cases = {
        {"follow-on result, then audio",
         {resultResponse("hello", "s1", MicrophoneMode::dialogFollowOn.rawValue()),
          audioResponse("xyz")},
         {"updateRequestText hello", kSpeaking, kSpeaking, "playResponse 3"},
         "xyz",
         "",
         false},
        {"audio only",
         {audioResponse("ab"), audioResponse("c")},
         {kSpeaking, kSpeaking, "playResponse 3"},
         "abc",
         "",
         false},
        {"end of utterance",
         {eventResponse(Response::EventType::endOfUtterance)},
         {kSpeaking, "stopListening"},
         "",
         "",
         false},
        {"result without request text",
         {resultResponse("", "s2", 0, "It is noon")},
         {"updateResponseText It is noon"},
         "",
         "s2",
         false},
        {"error status",
         {resultResponse("q", "s3", MicrophoneMode::dialogFollowOn.rawValue()),
          errorResponse(3, "bad")},
         {"updateRequestText q", kSpeaking, kSpeaking},
         "",
         "",
         false},
        {"follow-on result last",
         {resultResponse("", "s4", MicrophoneMode::dialogFollowOn.rawValue())},
         {kSpeaking},
         "",
         "s4",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before makeApi, which reads this member, so each case starts with an empty
        // recording.
        delegate = std::make_shared<RecordingDelegate>();
        server.setScript(reply(c.responses));
        auto api = makeApi();
        // The server is shared by all cases, so its calls are counted from here; the case adds
        // two, its own turn and the one that reveals the state.
        const std::size_t calls = server.calls().size();
        runTurn(*api);
        if (!c.reply.empty()) {
            // Also makes sure that playResponse is recorded before the whole list is compared
            // below.
            ASSERT_TRUE(delegate->waitForReplyBytes(c.reply.size()));
            EXPECT_THAT(delegate->replies(), ElementsAre(c.reply));
        }
        EXPECT_THAT(delegate->calls(), ElementsAreArray(c.delegateCalls));

        api->resumeFollowUp();
        // back() needs a recorded call, and every case expects at least one before this point. A
        // case that expects none would need a different check.
        EXPECT_EQ(delegate->calls().back() == "startListening", c.followUp);
        // Keeps the case's responses from being replayed in the second turn, which runs only for
        // the configuration it sends.
        server.setScript(nullptr);
        runTurn(*api);
        ASSERT_EQ(server.calls().size(), calls + 2);
        EXPECT_EQ(server.calls().back()[0].config().converseState().conversationState(),
                  c.nextState);
    }
}

// No script is set, so the stream ends before its first message. That is still a normal end: the
// final status is 0, OK in gRPC, and the delegate hears nothing.
TEST_F(APITest, StreamWithoutAnyMessageEndsTheFirstReceiveQuietly) {
    auto api = makeApi();
    api->beginConversation(100);
    api->endAudio();
    ASSERT_TRUE(log.waitForLine("Initial receive error: endOfStream"));
    ASSERT_TRUE(log.waitForLine("close catch "));
    ASSERT_TRUE(log.waitForLine("Result code 0"));
    EXPECT_THAT(delegate->calls(), IsEmpty());
}

TEST_F(APITest, FramesAndHalfCloseWithoutACallDoNothing) {
    // The drain holds the last reference to the object until it has run; the
    // delegate goes with the object, and says so.
    std::promise<std::vector<std::string>> gone;
    auto delegateCalls = gone.get_future();
    // The fixture's delegate is not used here, since the test's own reference would keep it alive.
    // The deleter runs when the last reference goes, and copies the calls out before the object is
    // deleted.
    auto api = API::create(std::shared_ptr<RecordingDelegate>(new RecordingDelegate,
                                                              [&gone](RecordingDelegate* d) {
                                                                  gone.set_value(d->calls());
                                                                  delete d;
                                                              }),
                           {server.address(), readFile(testCertPath("ca.pem")), "test-token"});
    std::int16_t samples[4] = {1, 2, 3, 4};
    const std::int16_t* channels[1] = {samples};
    api->sendAudioFrame(channels, 4);
    api->endAudio();
    // Drops the test's reference while the drain may still be running; the future is fulfilled
    // only once the drain has let go as well.
    api.reset();
    const auto calls = await(delegateCalls);
    ASSERT_TRUE(calls) << "the drain never let go of the object";
    EXPECT_THAT(*calls, IsEmpty());
    log.sync();
    // These two lines are written for each sendAudioFrame, even with no call to send on, so the
    // single frame above gives one of each.
    EXPECT_EQ(log.countStartingWith("request......."), 1u);
    EXPECT_EQ(log.countStartingWith("request  __________"), 1u);
    EXPECT_EQ(log.countStartingWith("Frame"), 0u);
    EXPECT_EQ(log.countStartingWith("Closed send"), 0u);
    EXPECT_EQ(log.countStartingWith("close catch "), 0u)
        << "a drain without a call receives nothing";
    EXPECT_TRUE(server.calls().empty());
}

// A port that takes connections into its backlog and never answers them: a call to
// it waits in its TLS handshake, every send accepted and queued, until the port
// closes and the call fails.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0, left by the zeroed address, lets the system pick a free one; getsockname then
        // writes the chosen port back into address. The steps depend on each other and stop at the
        // first failure, which is reported as a test failure without throwing.
        socklen_t length = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(); }
    // The object owns its descriptor, and a copy would close the same one twice.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Resets the connections waiting in the backlog.
    void close() {
        // Makes a second close do nothing: the test closes the port midway and the destructor
        // calls this again, when the number could already belong to another descriptor.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// One turn whose call fails after its sends were accepted writes each of the turn's
// fixed texts: sends that fail later go to their handlers, a frame after the
// half-close is refused at once, and the final result is logged whole.
TEST_F(APITest, ATurnWhoseCallFailsLaterWritesEachFixedLogText) {
    SilentPort port;
    auto api = API::create(delegate, {port.address(), readFile(testCertPath("ca.pem")), "t"});
    api->beginConversation(100);
    std::int16_t samples[2] = {1, -1};
    const std::int16_t* channels[1] = {samples};
    api->sendAudioFrame(channels, 2);
    api->sendAudioFrame(channels, 2);
    api->endAudio();
    api->sendAudioFrame(channels, 2);
    // Closed only after all the sends, so the configuration and the first two frames were accepted
    // before the call broke. The call then ends with status 14, UNAVAILABLE.
    port.close();
    ASSERT_TRUE(log.waitForLine("result "));
    ASSERT_TRUE(log.waitForLine("close catch "));
    ASSERT_TRUE(log.waitForLine("Closed send"));
    log.sync();

    struct Text {
        const char* prefix;
        std::size_t count;
    };
    // Counts follow from the turn above: three sendAudioFrame calls write each request line three
    // times, the two before endAudio end in "Frame send error", and the one after it in "Frame
    // catch". Prefixes are matched by case, so "Result" and "result" are different lines.
    for (const Text& t : std::vector<Text>{
             {"audio request....", 1},
             {"request config is ..", 1},
             {"request.......", 3},
             {"request  __________", 3},
             {"Initial send error: GRPCError(", 1},
             {"Frame send error: ", 2},
             {"Frame catch: GRPCError(", 1},
             {"Closed send", 1},
             {"Initial receive error: endOfStream", 1},
             {"close catch endOfStream:", 1},
             {"Result code 14", 1},
             {"Result description status 14 (UNAVAILABLE)", 1},
             {"Metadata none", 1},
             {"Status message ", 1},
             {"Obj description status 14 (UNAVAILABLE)", 1},
             {"result status 14 (UNAVAILABLE)", 1},
         }) {
        EXPECT_EQ(log.countStartingWith(t.prefix), t.count) << t.prefix;
    }
    // This text belongs to a call that cannot start, as when the roots are missing; here the start
    // succeeded and the failure came later.
    EXPECT_EQ(log.countStartingWith("Initial catch: "), 0u);
}

// The product's own construction: settings, resource folder and Secret Store.
class APIConstructionTest : public ::testing::Test {
protected:
    // Runs after the members are constructed, so the server already has its address, and before
    // the test body creates an API from these settings.
    void SetUp() override {
        setenv("ONDREL_ASSISTANT_ENDPOINT", server.address().c_str(), 1);
        setenv("ONDREL_RESOURCE_DIR", testCertPath("roots").c_str(), 1);
    }
    // Removes the variables rather than restoring earlier values, so later tests in the process
    // start without them.
    void TearDown() override {
        unsetenv("ONDREL_ASSISTANT_ENDPOINT");
        unsetenv("ONDREL_RESOURCE_DIR");
    }

    LogCapture log;
    ConverseTestServer server;
    FakeSecretStoreScope secrets;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// One object, as the panel keeps for the life of the application: each turn takes
// the token stored when it begins (none yet, a sign-in, the hourly refresh).
TEST_F(APIConstructionTest, EachTurnCarriesTheTokenStoredWhenItBeginsAndNoLogLineShowsIt) {
    // Created once, before a token is stored, so a token read only at construction would fail the
    // later cases.
    auto api = API::create(delegate);
    EXPECT_EQ(api->endpoint(), server.address());
    struct Case {
        std::optional<QString> token;
        std::string expected;
    };
    for (const Case& c :
         {Case{std::nullopt, "Bearer "}, Case{QString("tok-8fz3Q"), "Bearer tok-8fz3Q"},
          Case{QString("tok-refreshed-41"), "Bearer tok-refreshed-41"}}) {
        // The first case leaves the store untouched; with no token the header is still sent, as
        // "Bearer " with nothing after it.
        if (c.token) {
            secrets->set("auth_token", *c.token);
        }
        const std::size_t drains = log.countStartingWith("close catch ");
        api->beginConversation(100);
        api->endAudio();
        ASSERT_TRUE(log.waitForLine("close catch ", drains + 1));
        // The turn has ended, so the last metadata entry is the one of the call just made.
        EXPECT_EQ(server.metadata().back().value("authorization"), c.expected);
    }
    EXPECT_EQ(server.metadata().size(), 3u);
    EXPECT_FALSE(log.anyLineContains("tok-8fz3Q"));
    EXPECT_FALSE(log.anyLineContains("tok-refreshed-41"));
}

TEST_F(APIConstructionTest, MissingRootsFailEveryTurnAsAFailedStart) {
    const auto empty = std::filesystem::temp_directory_path() / "ondrel-no-roots";
    std::filesystem::create_directories(empty);
    // Overrides the folder from SetUp with an empty one, and must come before create, which looks
    // for the roots there.
    setenv("ONDREL_RESOURCE_DIR", empty.c_str(), 1);
    auto api = API::create(delegate);
    API::create(delegate);  // as the window does for every turn
    log.sync();
    EXPECT_EQ(log.countStartingWith("Cannot read the root certificates"), 1u) << "once a process";
    api->beginConversation(100);
    std::int16_t samples[2] = {};
    const std::int16_t* channels[1] = {samples};
    api->sendAudioFrame(channels, 2);
    api->endAudio();
    // The call never starts, so the frame and the half-close above find nothing to act on: neither
    // writes its own log line, and the server sees no call.
    EXPECT_TRUE(log.waitForLine("Initial catch: "));
    log.sync();
    EXPECT_EQ(log.countStartingWith("Frame"), 0u);
    EXPECT_EQ(log.countStartingWith("Closed send"), 0u);
    EXPECT_TRUE(server.calls().empty());
    EXPECT_THAT(delegate->calls(), IsEmpty());
}

}  // namespace
}  // namespace ondrel::test
