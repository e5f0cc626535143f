/*
 * Checks the request messages against wire bytes written out by hand, and how they decode,
 * compare, share storage and print. Small builders make each message in one expression, and a
 * shared table helper encodes it and parses it back. The decoding tests go the other way, from
 * bytes that no single message would produce, to fix the rules for merging, oneofs and unknown
 * fields. The copy-on-write tests compare storage before and after a write and then make sure the
 * other copy kept its values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/protobuf/Message.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"

namespace ondrel {
namespace {

using namespace std::string_literals;
using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Config = Google_Assistant_Embedded_V1alpha1_ConverseConfig;
using AudioIn = Google_Assistant_Embedded_V1alpha1_AudioInConfig;
using AudioOut = Google_Assistant_Embedded_V1alpha1_AudioOutConfig;
using State = Google_Assistant_Embedded_V1alpha1_ConverseState;

// A rate of 0 or an unspecified encoding equals the default, so that field is left off the wire.
AudioIn audioIn(AudioIn::Encoding encoding, int rate) {
    AudioIn config;
    config.setEncoding(encoding);
    config.setSampleRateHertz(rate);
    return config;
}

AudioOut audioOut(AudioOut::Encoding encoding, int rate, int volume) {
    AudioOut config;
    config.setEncoding(encoding);
    config.setSampleRateHertz(rate);
    config.setVolumePercentage(volume);
    return config;
}

State state(std::string bytes) {
    State s;
    s.setConversationState(std::move(bytes));
    return s;
}

// Hands a fresh default message to fill and returns it, so a config can be built inside a table
// row or an EXPECT. Only what fill sets differs from the default. An empty function would throw
// std::bad_function_call.
Config config(std::function<void(Config&)> fill) {
    Config c;
    fill(c);
    return c;
}

Request request(std::function<void(Request&)> fill) {
    Request r;
    fill(r);
    return r;
}

// A message with the bytes it encodes to; each decodes back to an equal message.
template <class M>
struct Encoding {
    // Shown as a trace when the row fails.
    const char* name;
    M message;
    // Expected encoding. Literals carry the s suffix because a plain char pointer would end the
    // string at the first NUL byte, turning "\x1a\x00" into one byte.
    std::string bytes;
};

// Callers name M themselves, since a braced list gives the compiler nothing to deduce it from.
template <class M>
void expectEncodings(const std::vector<Encoding<M>>& table) {
    for (const auto& [name, message, bytes] : table) {
        SCOPED_TRACE(name);
        // EXPECT rather than ASSERT, so one bad row does not hide the rows after it.
        EXPECT_EQ(message.serializedBytes(), bytes);
        EXPECT_EQ(M::parse(bytes), message);
    }
}

TEST(RequestEncodingTest, AudioInConfig) {
    // A tag is the field number times 8 plus the wire type, so 08 is field 1 and 10 is field 2,
    // both varints. The rate 16000 becomes 80 7d: the low seven bits are 0 with the continuation
    // bit set, then 125, and 125 * 128 = 16000. The number 9 has no name but is written like any
    // other.
    expectEncodings<AudioIn>({
        {"default", AudioIn(), ""},
        {"linear16At16k", audioIn(AudioIn::Encoding::linear16, 16000), "\x08\x01\x10\x80\x7d"s},
        {"flacOnly", audioIn(AudioIn::Encoding::flac, 0), "\x08\x02"s},
        {"unrecognized", audioIn(AudioIn::Encoding(9), 0), "\x08\x09"s},
    });
}

TEST(RequestEncodingTest, AudioOutConfig) {
    // Zero volume leaves no 18 tag behind. Volume -1 is sign-extended to 64 bits first, which
    // gives nine ff bytes and a final 01.
    expectEncodings<AudioOut>({
        {"default", AudioOut(), ""},
        {"mp3ZeroVolumeNotWritten", audioOut(AudioOut::Encoding::mp3, 16000, 0),
         "\x08\x02\x10\x80\x7d"s},
        {"opusWithVolume", audioOut(AudioOut::Encoding::opusInOgg, 0, 100), "\x08\x03\x18\x64"s},
        {"negativeVolume", audioOut(AudioOut::Encoding(), 0, -1),
         "\x18\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s},
    });
}

TEST(RequestEncodingTest, ConverseConfig) {
    // A submessage has presence, so setting an empty one still writes its tag and a zero length,
    // while an unset one writes nothing.
    expectEncodings<Config>({
        {"default", Config(), ""},
        {"emptyStateStillWritten", config([](Config& c) { c.setConverseState(State()); }),
         "\x1a\x00"s},
        {"defaultAudioInStillWritten", config([](Config& c) { c.setAudioInConfig(AudioIn()); }),
         "\x0a\x00"s},
        {"all", config([](Config& c) {
             // Set in the order 3, 2, 1 on purpose: the bytes must come out by field number,
             // whatever the order of the calls.
             c.setConverseState(state("st"));
             c.setAudioOutConfig(audioOut(AudioOut::Encoding::mp3, 16000, 50));
             c.setAudioInConfig(audioIn(AudioIn::Encoding::linear16, 16000));
         }),
         "\x0a\x05\x08\x01\x10\x80\x7d"
         "\x12\x07\x08\x02\x10\x80\x7d\x18\x32"
         "\x1a\x04\x0a\x02st"s},
    });
}

TEST(RequestEncodingTest, ConverseRequest) {
    // Members of a oneof are written even when empty, because the tag is what tells the reader
    // which member is set. In the last row the lengths nest: 05 covers the state field, 03 the
    // state's contents and 01 the single letter.
    expectEncodings<Request>({
        {"default", Request(), ""},
        {"emptyAudioStillWritten", request([](Request& r) { r.setAudioIn(""); }), "\x12\x00"s},
        {"defaultConfigStillWritten", request([](Request& r) { r.setConfig(Config()); }),
         "\x0a\x00"s},
        {"audio", request([](Request& r) { r.setAudioIn("\x01\x02"s); }), "\x12\x02\x01\x02"s},
        {"config", request([](Request& r) {
             r.setConfig(config([](Config& c) { c.setConverseState(state("s")); }));
         }),
         "\x0a\x05\x1a\x03\x0a\x01s"s},
    });
}

TEST(RequestDecodingTest, SecondConfigMergesIntoTheFirst) {
    // The first config holds just the audio input and the second just the audio output. Both must
    // be there afterwards; if the second replaced the first, the 16000 Hz input would be lost.
    const Request decoded = Request::parse(
        "\x0a\x07\x0a\x05\x08\x01\x10\x80\x7d"  // audio in
        "\x0a\x04\x12\x02\x08\x02"s);           // audio out
    ASSERT_TRUE(decoded.hasConfig());
    EXPECT_EQ(decoded.config().audioInConfig(), audioIn(AudioIn::Encoding::linear16, 16000));
    EXPECT_EQ(decoded.config().audioOutConfig(), audioOut(AudioOut::Encoding::mp3, 0, 0));
}

TEST(RequestDecodingTest, LastOneofMemberOnTheWireWins) {
    const std::string configBytes = "\x0a\x04\x12\x02\x08\x02"s;
    const std::string audioBytes = "\x12\x01\x07"s;

    // Reading the member that lost gives its default rather than an error.
    const Request configLast = Request::parse(audioBytes + configBytes);
    EXPECT_FALSE(configLast.hasAudioIn());
    EXPECT_EQ(configLast.audioIn(), "");
    EXPECT_EQ(configLast.config(), config([](Config& c) {
                  c.setAudioOutConfig(audioOut(AudioOut::Encoding::mp3, 0, 0));
              }));

    const Request audioLast = Request::parse(configBytes + audioBytes);
    EXPECT_EQ(audioLast.audioIn(), "\x07"s);
    EXPECT_FALSE(audioLast.hasConfig());
    EXPECT_EQ(audioLast.config(), Config());
    // The config that was replaced leaves no bytes behind.
    EXPECT_EQ(audioLast.serializedBytes(), audioBytes);

    // A config after audio starts from nothing, not from an earlier config.
    const Request fresh = Request::parse(configBytes + audioBytes + "\x0a\x02\x1a\x00"s);
    EXPECT_FALSE(fresh.config().hasAudioOutConfig());
    EXPECT_TRUE(fresh.config().hasConverseState());
}

TEST(RequestDecodingTest, LaterScalarsReplaceEarlierOnes) {
    // Encoding goes from 1 to 2 and volume from 10 to 20, and the later numbers stay. The rate is
    // not in the bytes, so it reads as 0.
    const AudioOut decoded = AudioOut::parse("\x08\x01\x18\x0a\x08\x02\x18\x14"s);
    EXPECT_EQ(decoded, audioOut(AudioOut::Encoding::mp3, 0, 20));
    EXPECT_EQ(State::parse("\x0a\x01x\x0a\x01y"s).conversationState(), "y");
}

TEST(RequestDecodingTest, UnknownFieldsSurviveAndAreWrittenLast) {
    // 48 is field 9 as a varint, a number none of these messages defines.
    const std::string unknown = "\x48\x01"s;
    const Config decoded = Config::parse(unknown + "\x1a\x00"s);
    EXPECT_EQ(decoded.unknownFields(), unknown);
    // The unknown field came first in the input but is written after the known ones, so the bytes
    // are reordered here while the contents are kept.
    EXPECT_EQ(decoded.serializedBytes(), "\x1a\x00"s + unknown);

    // Inside a nested message too: the nested unknown bytes stay inside it.
    const Request nested = Request::parse("\x0a\x06\x0a\x04\x08\x01\x48\x01"s + unknown);
    EXPECT_EQ(nested.config().audioInConfig().unknownFields(), unknown);
    EXPECT_EQ(nested.unknownFields(), unknown);
    EXPECT_EQ(nested.serializedBytes(), "\x0a\x06\x0a\x04\x08\x01\x48\x01"s + unknown);
}

TEST(RequestDecodingTest, UnrecognizedEncodingKeepsItsNumber) {
    const AudioOut decoded = AudioOut::parse("\x08\x07"s);
    EXPECT_TRUE(decoded.encoding().isUnrecognized());
    // An unnamed number compares equal to UNRECOGNIZED with the same number, however it was
    // obtained.
    EXPECT_EQ(decoded.encoding(), AudioOut::Encoding::UNRECOGNIZED(7));
    EXPECT_EQ(decoded.serializedBytes(), "\x08\x07"s);

    for (int number : {-1, 3, 1000}) {
        EXPECT_TRUE(AudioIn::Encoding(number).isUnrecognized()) << number;
        EXPECT_EQ(AudioIn::Encoding(number).rawValue(), number);
    }
    // A number that has a name gives the named value, so values read from the wire compare equal
    // to the constants.
    EXPECT_EQ(AudioIn::Encoding(2), AudioIn::Encoding::flac);
    EXPECT_EQ(AudioOut::Encoding(3), AudioOut::Encoding::opusInOgg);
    EXPECT_EQ(AudioOut::Encoding(), AudioOut::Encoding::encodingUnspecified);
    EXPECT_FALSE(AudioOut::Encoding(3).isUnrecognized());
}

TEST(RequestEqualityTest, PresenceCountsAndUnknownFieldsCount) {
    // The part holds nothing but defaults, yet being set already makes the config differ from one
    // without it.
    EXPECT_NE(config([](Config& c) { c.setAudioInConfig(AudioIn()); }), Config());
    EXPECT_EQ(config([](Config& c) { c.setConverseState(state("a")); }),
              config([](Config& c) { c.setConverseState(state("a")); }));
    Config withUnknown;
    withUnknown.setUnknownFields("\x48\x01"s);
    EXPECT_NE(withUnknown, Config());
    EXPECT_NE(request([](Request& r) { r.setAudioIn(""); }), Request());
    // Both requests hold an empty member, but not the same one, so they differ.
    EXPECT_NE(request([](Request& r) { r.setAudioIn(""); }),
              request([](Request& r) { r.setConfig(Config()); }));
    AudioIn unknownInside;
    unknownInside.setUnknownFields("\x48\x01"s);
    EXPECT_NE(unknownInside, AudioIn());
}

TEST(RequestEqualityTest, CopiesWithTheSameStorageCompareOnlyUnknownFields) {
    Config a = config([](Config& c) { c.setConverseState(state("s")); });
    Config b = a;
    // The rest of the test has a point only while both copies share storage, so it stops here if
    // they don't.
    ASSERT_TRUE(b.sharesStorageWith(a));
    EXPECT_EQ(a, b);
    b.setUnknownFields("\x48\x01"s);
    EXPECT_TRUE(b.sharesStorageWith(a));  // unknown fields live beside the storage
    // Equality may skip the fields when the storage is the same, but it still has to compare the
    // unknown fields.
    EXPECT_NE(a, b);
}

TEST(CopyOnWriteTest, ConfigCopiesShareUntilOneIsWritten) {
    Config original = config([](Config& c) {
        c.setAudioInConfig(audioIn(AudioIn::Encoding::linear16, 16000));
        c.setConverseState(state("s"));
    });
    Config copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy.converseState().conversationState(), "s");  // reads never copy
    EXPECT_TRUE(copy.sharesStorageWith(original));

    // The write must give the copy its own storage first; otherwise the original would gain an
    // audio output too.
    copy.setAudioOutConfig(audioOut(AudioOut::Encoding::mp3, 16000, 1));
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_FALSE(original.hasAudioOutConfig());
    // The new storage starts out with the old contents, so the parts set before the write are
    // still there.
    EXPECT_TRUE(copy.hasAudioInConfig());
    EXPECT_TRUE(copy.hasConverseState());

    Config third = original;
    // Clearing counts as a write as well and must not reach the original.
    third.clearConverseState();
    EXPECT_FALSE(third.hasConverseState());
    EXPECT_TRUE(original.hasConverseState());
}

TEST(CopyOnWriteTest, RequestCopiesShareUntilOneIsWritten) {
    Request original = request([](Request& r) { r.setAudioIn("abc"); });
    Request copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    // Switching the copy to another oneof member drops its audio but leaves the original's alone.
    copy.setConfig(Config());
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(original.audioIn(), "abc");
    EXPECT_TRUE(copy.hasConfig());

    Request cleared = original;
    // Setting the oneof to nullopt empties it, which makes the request equal to a default one.
    cleared.setConverseRequest(std::nullopt);
    EXPECT_EQ(cleared, Request());
    EXPECT_EQ(original.audioIn(), "abc");

    // Moving leaves a readable value behind.
    Request moved = std::move(original);
    EXPECT_EQ(moved.audioIn(), "abc");
    original.setAudioIn("new");  // NOLINT(bugprone-use-after-move): a moved-from value stays usable
    EXPECT_EQ(moved.audioIn(), "abc");
}

TEST(CopyOnWriteTest, CopiesOnOtherThreadsSeeTheirOwnValues) {
    const Config shared = config([](Config& c) { c.setConverseState(state("s")); });
    // Eight threads copy the same config and write to their copies at once, so the shared storage
    // is counted, detached and released from several threads together.
    std::vector<std::thread> threads;
    // int rather than bool, because vector<bool> packs its elements into shared words and the
    // threads' writes would then race. Here each thread writes an element of its own.
    std::vector<int> ok(8, 0);
    for (int i = 0; i < 8; ++i) {
        // i is captured by value, since the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            Config mine = shared;
            mine.setConverseState(state(std::to_string(i)));
            ok[static_cast<std::size_t>(i)] =
                mine.converseState().conversationState() == std::to_string(i) &&
                shared.converseState().conversationState() == "s";
        });
    }
    // All threads must be done before ok is read and before the locals they refer to go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}

TEST(RequestNamesTest, FullNamesAndNameTables) {
    EXPECT_EQ(Request::fullName(), "google.assistant.embedded.v1alpha1.ConverseRequest");
    EXPECT_EQ(Config::fullName(), "google.assistant.embedded.v1alpha1.ConverseConfig");
    EXPECT_EQ(AudioIn::fullName(), "google.assistant.embedded.v1alpha1.AudioInConfig");
    EXPECT_EQ(AudioOut::fullName(), "google.assistant.embedded.v1alpha1.AudioOutConfig");
    EXPECT_EQ(State::fullName(), "google.assistant.embedded.v1alpha1.ConverseState");
    EXPECT_EQ(Request::nameMap().protoName(2), "audio_in");
    // Fields have two names, the one from the schema and a camel case one for JSON. Enum values
    // use the same name in both, as FLAC shows below.
    EXPECT_EQ(Request::nameMap().jsonName(2), "audioIn");
    EXPECT_EQ(Config::nameMap().jsonName(1), "audioInConfig");
    EXPECT_EQ(AudioOut::nameMap().jsonName(3), "volumePercentage");
    EXPECT_EQ(AudioOut::Encoding::nameMap().protoName(3), "OPUS_IN_OGG");
    EXPECT_EQ(AudioIn::Encoding::nameMap().protoName(2), "FLAC");
    EXPECT_EQ(AudioIn::Encoding::nameMap().jsonName(2), "FLAC");
}

TEST(RequestTextFormatTest, ShowsNestedConfigByName) {
    const Request r = request([](Request& req) {
        req.setConfig(config([](Config& c) {
            c.setAudioInConfig(audioIn(AudioIn::Encoding::linear16, 16000));
            // A byte that can't be printed comes out as a three-digit octal escape, \001.
            c.setConverseState(state("\x01"s));
        }));
    });
    // Fields print in number order, each level indented by two more spaces. The audio output was
    // not set and does not appear.
    EXPECT_EQ(platform::protobuf::textFormat(r),
              "config {\n"
              "  audio_in_config {\n"
              "    encoding: LINEAR16\n"
              "    sample_rate_hertz: 16000\n"
              "  }\n"
              "  converse_state {\n"
              "    conversation_state: \"\\001\"\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(platform::protobuf::debugDescription(Request()),
              "google.assistant.embedded.v1alpha1.ConverseRequest:\n");
    // Equal messages must have equal hashes; the copy stands for an equal one.
    EXPECT_EQ(platform::protobuf::hashValue(r), platform::protobuf::hashValue(Request(r)));
}

}  // namespace
}  // namespace ondrel
