// Checks our codec against libprotobuf's generated code for the same schema, on many
// randomly filled messages: each side reads what the other writes to equal contents,
// and both write the same bytes.

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ondrel_reference/embedded_assistant.pb.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"

namespace ondrel {
namespace {

namespace ref = google::assistant::embedded::v1alpha1;
using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Config = Google_Assistant_Embedded_V1alpha1_ConverseConfig;
using AudioIn = Google_Assistant_Embedded_V1alpha1_AudioInConfig;
using AudioOutConfig = Google_Assistant_Embedded_V1alpha1_AudioOutConfig;
using State = Google_Assistant_Embedded_V1alpha1_ConverseState;
using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using Result = Google_Assistant_Embedded_V1alpha1_ConverseResult;
using AudioOut = Google_Assistant_Embedded_V1alpha1_AudioOut;
using Status = Google_Rpc_Status;

// Fills our messages at random; toReference builds libprotobuf's twin of each.
class RandomMessages {
public:
    // Each test passes a fixed seed, so a failing round comes up again when the same build is run
    // again.
    explicit RandomMessages(unsigned seed) : _random(seed) {}

    // pick(0, 99) has a hundred equally likely results, so chance(60) is true for 0 to 59.
    // chance(0) is never true and chance(100) always is.
    bool chance(int percent) { return pick(0, 99) < percent; }
    // Both ends are included, and low must not be greater than high.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

    // Mixes four ranges in equal shares, because a plain draw over all of int32 would hardly ever
    // give zero or a small number. Zero matters most: a plain proto3 scalar at zero is left off
    // the wire.
    std::int32_t int32() {
        switch (pick(0, 3)) {
            case 0:
                return 0;
            case 1:
                // Spans 127 to 128, where a varint grows from one byte to two, and dips just below
                // zero.
                return pick(-5, 300);
            case 2:
                // A negative int32 is sign-extended to 64 bits on the wire, so it takes ten bytes.
                return pick(INT32_MIN, -1);
            default:
                return pick(0, INT32_MAX);
        }
    }

    // Any byte may occur, including NUL and sequences that are not UTF-8, so this suits bytes
    // fields but not string fields; those take text(). The length may be zero.
    std::string bytes(int maxLength = 40) {
        std::string out(static_cast<std::size_t>(pick(0, maxLength)), '\0');
        for (char& c : out)
            c = static_cast<char>(pick(0, 255));
        return out;
    }

    std::string text() {
        // Whole UTF-8 characters of one to four bytes, so that any joining of them is valid text,
        // as proto3 strings require. The index drawn below runs from 0 to 9 and must change along
        // with the number of pieces.
        static const char* pieces[] = {"a", "Z", " ", "7", "é", "ü", "日本", "\n", "\"", "😀"};
        std::string out;
        for (int i = pick(0, 8); i > 0; --i)
            out += pieces[pick(0, 9)];
        return out;
    }

    // Canonical unknown fields with numbers the message does not use.
    std::string unknownFields(int firstFree) {
        // libprotobuf does the encoding here, so tags, varints and lengths have their shortest
        // form. A longer form would be rewritten by the reference side, and the byte comparison
        // would fail for no real difference.
        google::protobuf::UnknownFieldSet set;
        // Six times in ten there are none; otherwise one to three, and a number may come up twice.
        for (int i = chance(60) ? 0 : pick(1, 3); i > 0; --i) {
            // Number 4 gets extra weight because it is a gap in ConverseResponse, whose fields are
            // 1, 2, 3 and 5. The other draws start at 6 or later, so 5 is never chosen. With
            // firstFree 6, as for a result, 4 is in use and is not chosen either.
            const int number =
                chance(20) && firstFree <= 4 ? 4 : pick(std::max(firstFree, 6), 2000);
            switch (pick(0, 3)) {
                case 0:
                    // A negative number widens to a huge unsigned one and the product wraps modulo
                    // 2^64, which is well defined for unsigned types. The varints therefore come
                    // in many lengths, up to ten bytes.
                    set.AddVarint(number, static_cast<std::uint64_t>(int32()) * 7919u);
                    break;
                case 1:
                    set.AddFixed32(number, static_cast<std::uint32_t>(int32()));
                    break;
                case 2:
                    // The shift moves the value into the upper bytes, so the fixed64 is not just a
                    // small number with zeros above it. It is done on an unsigned type, where
                    // shifting a negative input is well defined.
                    set.AddFixed64(number, static_cast<std::uint64_t>(int32()) << 20);
                    break;
                default:
                    set.AddLengthDelimited(number, bytes(10));
            }
        }
        std::string out;
        set.SerializeToString(&out);
        return out;
    }

    AudioIn audioIn() {
        AudioIn m;
        // Goes past the named values 0 to 2 on both sides, so numbers without a name must also
        // survive the round trip.
        m.setEncoding(AudioIn::Encoding(pick(-2, 4)));
        m.setSampleRateHertz(int32());
        // Fields 1 and 2 are taken, so 3 is the first free number. The argument has to grow if the
        // message gains a field.
        m.setUnknownFields(unknownFields(3));
        return m;
    }
    AudioOutConfig audioOutConfig() {
        AudioOutConfig m;
        m.setEncoding(AudioOutConfig::Encoding(pick(-2, 5)));
        m.setSampleRateHertz(int32());
        m.setVolumePercentage(int32());
        m.setUnknownFields(unknownFields(4));
        return m;
    }
    State state() {
        State m;
        m.setConversationState(bytes());
        m.setUnknownFields(unknownFields(2));
        return m;
    }
    // Each part is present or absent independently of the others. A present part may still be
    // empty, which is written as a tag and a zero length, unlike an absent one.
    Config config() {
        Config m;
        if (chance(60))
            m.setAudioInConfig(audioIn());
        if (chance(60))
            m.setAudioOutConfig(audioOutConfig());
        if (chance(60))
            m.setConverseState(state());
        m.setUnknownFields(unknownFields(4));
        return m;
    }
    Request request() {
        Request m;
        // A draw of 2 matches no case and leaves the oneof unset.
        switch (pick(0, 2)) {
            case 0:
                m.setConfig(config());
                break;
            case 1:
                // Up to 400 bytes, so that the length prefix often needs two bytes; one byte
                // reaches only to 127.
                m.setAudioIn(bytes(400));
                break;
        }
        m.setUnknownFields(unknownFields(3));
        return m;
    }
    Result result() {
        Result m;
        m.setSpokenRequestText(text());
        m.setSpokenResponseText(text());
        m.setConversationState(bytes());
        m.setMicrophoneMode(Result::MicrophoneMode(pick(-2, 4)));
        m.setVolumePercentage(int32());
        m.setUnknownFields(unknownFields(6));
        return m;
    }
    Status status() {
        Status m;
        m.setCode(int32());
        m.setMessage(text());
        std::vector<platform::protobuf::Any> details(static_cast<std::size_t>(pick(0, 3)));
        for (auto& detail : details) {
            // The random ending is valid UTF-8, as a type URL is a string field. Such a URL will
            // hardly ever name a type that can be looked up.
            detail.set_type_url("type.googleapis.com/" + text());
            detail.set_value(bytes());
        }
        m.setDetails(std::move(details));
        m.setUnknownFields(unknownFields(4));
        return m;
    }
    Response response() {
        Response m;
        // A draw of 4 matches no case and leaves the oneof unset, so a response may hold nothing
        // but unknown fields.
        switch (pick(0, 4)) {
            case 0:
                m.setError(status());
                break;
            case 1:
                m.setEventType(Response::EventType(pick(-1, 3)));
                break;
            case 2: {
                AudioOut audio;
                audio.setAudioData(bytes(400));
                audio.setUnknownFields(unknownFields(2));
                m.setAudioOut(std::move(audio));
                break;
            }
            case 3:
                m.setResult(result());
                break;
        }
        // Passing 4 is right although the result is field 5, because unknownFields skips 5.
        m.setUnknownFields(unknownFields(4));
        return m;
    }

private:
    // Every draw advances this one generator, so adding, removing or reordering draws changes all
    // the messages that follow.
    std::mt19937 _random;
};

// Goes through reflection, so one function serves all the reference types. It returns void because
// ASSERT_TRUE leaves the function with a bare return; a failure marks the test but does not stop
// the caller.
void copyUnknown(const std::string& bytes, google::protobuf::Message& to) {
    ASSERT_TRUE(to.GetReflection()->MutableUnknownFields(&to)->ParseFromString(bytes));
}

ref::AudioInConfig toReference(const AudioIn& m) {
    ref::AudioInConfig r;
    // The raw number is carried over, not a name. proto3 enums are open, so libprotobuf stores
    // numbers without a name too.
    r.set_encoding(static_cast<ref::AudioInConfig::Encoding>(m.encoding().rawValue()));
    r.set_sample_rate_hertz(m.sampleRateHertz());
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::AudioOutConfig toReference(const AudioOutConfig& m) {
    ref::AudioOutConfig r;
    r.set_encoding(static_cast<ref::AudioOutConfig::Encoding>(m.encoding().rawValue()));
    r.set_sample_rate_hertz(m.sampleRateHertz());
    r.set_volume_percentage(m.volumePercentage());
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::ConverseState toReference(const State& m) {
    ref::ConverseState r;
    r.set_conversation_state(m.conversationState());
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::ConverseConfig toReference(const Config& m) {
    ref::ConverseConfig r;
    // The check is needed because calling mutable_audio_in_config() creates the submessage.
    // Without it an absent part would turn into a present, empty one and add the bytes 0a 00.
    if (m.hasAudioInConfig())
        *r.mutable_audio_in_config() = toReference(m.audioInConfig());
    if (m.hasAudioOutConfig())
        *r.mutable_audio_out_config() = toReference(m.audioOutConfig());
    if (m.hasConverseState())
        *r.mutable_converse_state() = toReference(m.converseState());
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::ConverseRequest toReference(const Request& m) {
    ref::ConverseRequest r;
    // Both members sit in one oneof, so at most one of these two checks holds.
    if (m.hasConfig())
        *r.mutable_config() = toReference(m.config());
    if (m.hasAudioIn())
        r.set_audio_in(m.audioIn());
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::ConverseResult toReference(const Result& m) {
    ref::ConverseResult r;
    r.set_spoken_request_text(m.spokenRequestText());
    r.set_spoken_response_text(m.spokenResponseText());
    r.set_conversation_state(m.conversationState());
    r.set_microphone_mode(
        static_cast<ref::ConverseResult::MicrophoneMode>(m.microphoneMode().rawValue()));
    r.set_volume_percentage(m.volumePercentage());
    copyUnknown(m.unknownFields(), r);
    return r;
}
google::rpc::Status toReference(const Status& m) {
    google::rpc::Status r;
    r.set_code(m.code());
    r.set_message(m.message());
    // Details are added in their order, since a repeated field is written in the order it is
    // stored.
    for (const auto& detail : m.details())
        *r.add_details() = detail;
    copyUnknown(m.unknownFields(), r);
    return r;
}
ref::ConverseResponse toReference(const Response& m) {
    ref::ConverseResponse r;
    if (m.hasError())
        *r.mutable_error() = toReference(m.error());
    if (m.hasEventType()) {
        // Setting the event selects the oneof member even when the number is 0, so the reference
        // also writes 10 00 for it.
        r.set_event_type(static_cast<ref::ConverseResponse::EventType>(m.eventType().rawValue()));
    }
    if (m.hasAudioOut()) {
        // mutable_audio_out() selects the member by itself, so empty audio still counts as
        // present.
        r.mutable_audio_out()->set_audio_data(m.audioOut().audioData());
        copyUnknown(m.audioOut().unknownFields(), *r.mutable_audio_out());
    }
    if (m.hasResult())
        *r.mutable_result() = toReference(m.result());
    copyUnknown(m.unknownFields(), r);
    return r;
}

template <class Ours, class Reference>
void expectSameOnBothSides(const Ours& ours, const Reference& reference) {
    const std::string ourBytes = ours.serializedBytes();
    const std::string referenceBytes = reference.SerializeAsString();
    // The later checks build on equal bytes, so a mismatch ends this helper here. It does not end
    // the test; the loops look at HasFailure() for that.
    ASSERT_EQ(ourBytes, referenceBytes) << ours;

    // libprotobuf reads our bytes to the same contents and writes them back unchanged.
    Reference decodedByReference;
    ASSERT_TRUE(decodedByReference.ParseFromString(ourBytes)) << ours;
    // Compares field contents, presence and unknown fields, so it finds a misread value even where
    // the bytes alone would not show it.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(decodedByReference, reference))
        << ours;
    EXPECT_EQ(decodedByReference.SerializeAsString(), ourBytes);

    // We read libprotobuf's bytes to the same contents and write them back unchanged.
    const Ours decoded = Ours::parse(referenceBytes);
    EXPECT_EQ(decoded, ours);
    EXPECT_EQ(decoded.serializedBytes(), referenceBytes);
}

// Concatenated encodings merge: later scalars and oneof members win, repeated
// messages merge, unknown fields pile up in order. Both sides must agree.
template <class Ours, class Reference>
void expectSameMerge(const std::string& bytes) {
    Reference reference;
    ASSERT_TRUE(reference.ParseFromString(bytes));
    // The merged message is usually shorter than the input. For audio followed by a config, for
    // example, both sides should write the config alone.
    const Ours ours = Ours::parse(bytes);
    EXPECT_EQ(ours.serializedBytes(), reference.SerializeAsString()) << ours;
}

constexpr int kRounds = 3000;

// MessageDifferencer tries to unpack every Any and logs each type it cannot find.
class QuietLibprotobuf : public testing::Environment {
public:
    // A null handler drops libprotobuf's log messages. This holds for the whole test program,
    // since nothing sets the handler back.
    void SetUp() override { google::protobuf::SetLogHandler(nullptr); }
};
// Runs while globals are initialized, before the tests start. GoogleTest takes ownership of the
// environment and deletes it, and the variable exists just to make the call happen.
const auto* const quiet = testing::AddGlobalTestEnvironment(new QuietLibprotobuf);

TEST(DifferentialTest, RequestsMatchLibprotobuf) {
    RandomMessages random(1);
    for (int i = 0; i < kRounds; ++i) {
        const Request request = random.request();
        // Adds the round number to every failure reported from inside the helpers.
        SCOPED_TRACE(i);
        expectSameOnBothSides(request, toReference(request));
        expectSameMerge<Request, ref::ConverseRequest>(request.serializedBytes() +
                                                       random.request().serializedBytes() +
                                                       random.request().serializedBytes());
        // Also sees failures recorded inside the helpers, whose ASSERTs return from the helper
        // alone. Stopping at the first bad round keeps one bug from filling the log.
        if (HasFailure())
            return;
    }
}

TEST(DifferentialTest, ResponsesMatchLibprotobuf) {
    RandomMessages random(2);
    for (int i = 0; i < kRounds; ++i) {
        const Response response = random.response();
        SCOPED_TRACE(i);
        expectSameOnBothSides(response, toReference(response));
        // With three responses in a row the same member can come back after another one, which
        // must then start from nothing.
        expectSameMerge<Response, ref::ConverseResponse>(response.serializedBytes() +
                                                         random.response().serializedBytes() +
                                                         random.response().serializedBytes());
        if (HasFailure())
            return;
    }
}

TEST(DifferentialTest, ConfigsMatchLibprotobuf) {
    RandomMessages random(3);
    for (int i = 0; i < kRounds; ++i) {
        const Config config = random.config();
        SCOPED_TRACE(i);
        expectSameOnBothSides(config, toReference(config));
        // Configs have no oneof, so submessages met twice merge field by field. If the first sets
        // a sample rate and the second has rate 0, the second leaves it off the wire and the first
        // rate stays.
        expectSameMerge<Config, ref::ConverseConfig>(config.serializedBytes() +
                                                     random.config().serializedBytes());
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace ondrel
