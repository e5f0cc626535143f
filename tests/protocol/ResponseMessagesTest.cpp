/*
 * Checks the response messages and the status they may carry against wire bytes written out by
 * hand. Builders fill the inner messages, and one of them wraps a single oneof member into a
 * response, which the encoding table then writes and parses back. The decoding tests cover which
 * member survives, when two occurrences merge, where unknown fields end up and which bytes are
 * refused with an exception. The rest covers equality, separate copies, name tables and printed
 * text, and ends with the status message on its own.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/protobuf/Message.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"

namespace ondrel {
namespace {

using namespace std::string_literals;
using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using Result = Google_Assistant_Embedded_V1alpha1_ConverseResult;
using AudioOut = Google_Assistant_Embedded_V1alpha1_AudioOut;
using EventType = Response::EventType;
using MicrophoneMode = Result::MicrophoneMode;
using Status = Google_Rpc_Status;

// Empty strings, an unspecified mode and volume 0 equal the defaults, so those fields are left off
// the wire. A test can thus pass just the values it cares about.
Result result(std::string request, std::string response, std::string state, MicrophoneMode mode,
              int volume) {
    Result r;
    r.setSpokenRequestText(std::move(request));
    r.setSpokenResponseText(std::move(response));
    r.setConversationState(std::move(state));
    r.setMicrophoneMode(mode);
    r.setVolumePercentage(volume);
    return r;
}

AudioOut audio(std::string data) {
    AudioOut a;
    a.setAudioData(std::move(data));
    return a;
}

Status status(int code, std::string message) {
    Status s;
    s.setCode(code);
    s.setMessage(std::move(message));
    return s;
}

platform::protobuf::Any detail(std::string typeUrl, std::string value) {
    platform::protobuf::Any any;
    any.set_type_url(std::move(typeUrl));
    any.set_value(std::move(value));
    return any;
}

// The type of the argument picks the member: an EventType, AudioOut, Result or Status converts to
// the oneof type by itself. The response holds that one member and no unknown fields.
Response holding(Response::OneOf_ConverseResponse member) {
    Response r;
    r.setConverseResponse(std::move(member));
    return r;
}

struct ResponseEncoding {
    const char* name;
    Response message;
    // Some literals are split after an escape because a hex escape takes in all the hex digits
    // that follow. Written as one piece, "\x03abc" would be a single escape and not the byte 03
    // followed by abc.
    std::string bytes;
};

TEST(ResponseEncodingTest, EveryMemberEvenAtItsDefault) {
    // Tags are 0a for the error, 10 for the event, 1a for the audio and 2a for the result, which
    // is field 5. A default member still writes its tag, followed by a zero value or a zero
    // length. In the last row the length 18 hex is 24 bytes: 11 for the request text, 6 for the
    // response text, 3 for the state and 2 each for mode and volume.
    const std::vector<ResponseEncoding> table = {
        {"unset", Response(), ""},
        {"unspecifiedEventStillWritten", holding(EventType::eventTypeUnspecified), "\x10\x00"s},
        {"endOfUtterance", holding(EventType::endOfUtterance), "\x10\x01"s},
        {"unrecognizedEvent", holding(EventType(7)), "\x10\x07"s},
        {"emptyAudioStillWritten", holding(AudioOut()), "\x1a\x00"s},
        {"audio", holding(audio("\xff\x00"s)), "\x1a\x04\x0a\x02\xff\x00"s},
        {"emptyResultStillWritten", holding(Result()), "\x2a\x00"s},
        {"defaultErrorStillWritten", holding(Status()), "\x0a\x00"s},
        {"error", holding(status(5, "abc")),
         "\x0a\x07\x08\x05\x12\x03"
         "abc"s},
        {"result",
         holding(result("what time", "noon", "\x01"s, MicrophoneMode::dialogFollowOn, 40)),
         "\x2a\x18"
         "\x0a\x09what time"
         "\x12\x04noon"
         "\x1a\x01\x01"
         "\x20\x02"
         "\x28\x28"s},
    };
    for (const auto& [name, message, bytes] : table) {
        SCOPED_TRACE(name);
        EXPECT_EQ(message.serializedBytes(), bytes);
        // Parsing must also bring back which member is set, since the default members would
        // otherwise all look like an unset response.
        EXPECT_EQ(Response::parse(bytes), message);
    }
}

TEST(ResponseEncodingTest, DefaultResultAndAudioAreEmpty) {
    // By themselves these have no presence to record, so defaults give no bytes at all. The tag
    // and zero length in the table above come from the response around them.
    EXPECT_EQ(Result().serializedBytes(), "");
    EXPECT_EQ(AudioOut().serializedBytes(), "");
    EXPECT_EQ(result("", "x", "", MicrophoneMode(), 0).serializedBytes(), "\x12\x01x"s);
}

TEST(ResponseDecodingTest, NothingDecodesToAnUnsetOneofThatReadsAsDefaults) {
    // Empty input is a valid message with nothing set, not an error.
    const Response r = Response::parse("");
    EXPECT_FALSE(r.converseResponse().has_value());
    EXPECT_EQ(r.result(), Result());
    EXPECT_EQ(r.eventType(), EventType::eventTypeUnspecified);
    EXPECT_EQ(r.audioOut().audioData(), "");
    EXPECT_EQ(r.error(), Status());
    EXPECT_FALSE(r.hasResult() || r.hasEventType() || r.hasAudioOut() || r.hasError());
}

TEST(ResponseDecodingTest, LastMemberWinsAndOthersReadAsDefaults) {
    // An event followed by a result with mode 1. The result replaces the event, which then reads
    // as its default and is not written again.
    const Response r = Response::parse("\x10\x01\x2a\x02\x20\x01"s);
    EXPECT_TRUE(r.hasResult());
    EXPECT_FALSE(r.hasEventType());
    EXPECT_EQ(r.eventType(), EventType::eventTypeUnspecified);
    EXPECT_EQ(r.result().microphoneMode(), MicrophoneMode::closeMicrophone);
    EXPECT_EQ(r.serializedBytes(), "\x2a\x02\x20\x01"s);
}

TEST(ResponseDecodingTest, ResultMetTwiceIsTheMergeOfBoth) {
    // The first result has the text a and mode 2, the second just the text b. The text is
    // replaced, while the mode stays because the second result does not mention it.
    const Response r = Response::parse(
        "\x2a\x05\x0a\x01"
        "a"
        "\x20\x02"
        "\x2a\x03\x0a\x01"
        "b"s);
    EXPECT_EQ(r.result().spokenRequestText(), "b");
    EXPECT_EQ(r.result().microphoneMode(), MicrophoneMode::dialogFollowOn);

    // A member after another case starts from nothing.
    const Response fresh = Response::parse(
        "\x2a\x02\x20\x02\x10\x01\x2a\x03\x0a\x01"
        "b"s);
    EXPECT_EQ(fresh.result().microphoneMode(), MicrophoneMode::microphoneModeUnspecified);

    const Response audioTwice = Response::parse("\x1a\x03\x0a\x01x\x1a\x03\x0a\x01y"s);
    // Merging replaces a bytes field and does not append to it, hence y and not xy.
    EXPECT_EQ(audioTwice.audioOut().audioData(), "y");
}

TEST(ResponseDecodingTest, FieldFourAndOtherUnknownsAreKeptAfterTheMember) {
    // 20 is field 4, which the response does not define although the result inside it does. 62 is
    // field 12 with a length. Both are kept in the order they came and are written after the
    // event, though one stood before it.
    const Response r = Response::parse("\x20\x03\x10\x01\x62\x01z"s);
    EXPECT_EQ(r.eventType(), EventType::endOfUtterance);
    EXPECT_EQ(r.unknownFields(), "\x20\x03\x62\x01z"s);
    EXPECT_EQ(r.serializedBytes(), "\x10\x01\x20\x03\x62\x01z"s);

    // Field 6 inside the result belongs to the result's unknown fields, not to those of the
    // response.
    const Result inner = Response::parse("\x2a\x02\x30\x01"s).result();
    EXPECT_EQ(inner.unknownFields(), "\x30\x01"s);
}

TEST(ResponseDecodingTest, EnumerationsKeepUnknownNumbers) {
    const Response event = Response::parse("\x10\x07"s);
    EXPECT_TRUE(event.eventType().isUnrecognized());
    EXPECT_EQ(event.eventType(), EventType::UNRECOGNIZED(7));
    EXPECT_EQ(event.serializedBytes(), "\x10\x07"s);

    EXPECT_EQ(Result::parse("\x20\x02"s).microphoneMode(), MicrophoneMode::dialogFollowOn);
    const Result unknownMode = Result::parse("\x20\x05"s);
    EXPECT_EQ(unknownMode.microphoneMode().rawValue(), 5);
    EXPECT_TRUE(unknownMode.microphoneMode().isUnrecognized());
    EXPECT_EQ(unknownMode.serializedBytes(), "\x20\x05"s);
}

TEST(ResponseDecodingTest, BadTextInAResultFailsTheWholeResponse) {
    // The byte ff can't occur in UTF-8, and a string field must be valid text. The good event
    // before it does not save the message.
    EXPECT_THROW(Response::parse("\x10\x01\x2a\x03\x0a\x01\xff"s),
                 platform::protobuf::DecodingError);
    // The result claims five bytes but two follow.
    EXPECT_THROW(Response::parse("\x2a\x05\x0a\x01"s), platform::protobuf::DecodingError);
    // Field 2 is the event, a varint, but arrives here with a length. The wrong wire type is an
    // error and is not kept as an unknown field.
    EXPECT_THROW(Response::parse("\x12\x00"s), platform::protobuf::DecodingError);
}

TEST(ResponseEqualityTest, MembersPresenceAndUnknownFields) {
    EXPECT_NE(holding(EventType::eventTypeUnspecified), Response());
    // Both members are empty, but which one is set counts too.
    EXPECT_NE(holding(AudioOut()), holding(Result()));
    EXPECT_EQ(holding(audio("a")), holding(audio("a")));
    EXPECT_NE(holding(audio("a")), holding(audio("b")));
    Response withUnknown = holding(audio("a"));
    withUnknown.setUnknownFields("\x20\x01"s);
    EXPECT_NE(withUnknown, holding(audio("a")));
    EXPECT_NE(result("a", "", "", MicrophoneMode(), 1), result("a", "", "", MicrophoneMode(), 2));
}

TEST(ResponseCopyOnWriteTest, WritingOneCopyLeavesTheOther) {
    Response original = holding(EventType::endOfUtterance);
    Response copy = original;
    EXPECT_TRUE(copy.sharesStorageWith(original));
    EXPECT_EQ(copy, original);
    // Setting the event to its default is still a write and must separate the copies.
    copy.setEventType(EventType::eventTypeUnspecified);
    EXPECT_FALSE(copy.sharesStorageWith(original));
    EXPECT_EQ(original.eventType(), EventType::endOfUtterance);
    EXPECT_EQ(copy.eventType(), EventType::eventTypeUnspecified);

    Response third = original;
    // Changing to another member in one copy must leave the original's event set.
    third.setResult(Result());
    EXPECT_TRUE(original.hasEventType());
}

TEST(ResponseNamesTest, FullNamesAndNameTables) {
    EXPECT_EQ(Response::fullName(), "google.assistant.embedded.v1alpha1.ConverseResponse");
    EXPECT_EQ(Result::fullName(), "google.assistant.embedded.v1alpha1.ConverseResult");
    EXPECT_EQ(AudioOut::fullName(), "google.assistant.embedded.v1alpha1.AudioOut");
    // Fields 1, 2, 3 and 5 make four entries. Looking up the missing 4 gives an empty name and no
    // error.
    EXPECT_EQ(Response::nameMap().entries().size(), 4u);
    EXPECT_EQ(Response::nameMap().protoName(4), "");
    EXPECT_EQ(Response::nameMap().jsonName(2), "eventType");
    EXPECT_EQ(Result::nameMap().jsonName(1), "spokenRequestText");
    EXPECT_EQ(AudioOut::nameMap().jsonName(1), "audioData");
    EXPECT_EQ(EventType::nameMap().protoName(1), "END_OF_UTTERANCE");
    EXPECT_EQ(MicrophoneMode::nameMap().protoName(2), "DIALOG_FOLLOW_ON");
}

TEST(ResponseTextFormatTest, ShowsTheMemberByName) {
    EXPECT_EQ(platform::protobuf::textFormat(holding(EventType::endOfUtterance)),
              "event_type: END_OF_UTTERANCE\n");
    // The oneof member prints even at its default value, because being set is information by
    // itself.
    EXPECT_EQ(platform::protobuf::textFormat(holding(EventType::eventTypeUnspecified)),
              "event_type: EVENT_TYPE_UNSPECIFIED\n");
    // Inside the result the fields left at their defaults are skipped, so two of the five appear.
    EXPECT_EQ(platform::protobuf::textFormat(
                  holding(result("hi", "", "", MicrophoneMode::dialogFollowOn, 0))),
              "result {\n"
              "  spoken_request_text: \"hi\"\n"
              "  microphone_mode: DIALOG_FOLLOW_ON\n"
              "}\n");
    std::ostringstream printed;
    // A number without a name prints as UNRECOGNIZED with that number, a known one by its schema
    // name.
    printed << EventType(9) << " " << MicrophoneMode::closeMicrophone;
    EXPECT_EQ(printed.str(), "UNRECOGNIZED(9) CLOSE_MICROPHONE");
}

TEST(StatusTest, EncodesOnlyWhatIsSet) {
    EXPECT_EQ(Status().serializedBytes(), "");
    EXPECT_EQ(status(5, "abc").serializedBytes(),
              "\x08\x05\x12\x03"
              "abc"s);
    // Code 0 is the default and is left off the wire, so just the message is written.
    EXPECT_EQ(status(0, "m").serializedBytes(), "\x12\x01m"s);
    EXPECT_EQ(Status::fullName(), "google.rpc.Status");
    EXPECT_EQ(Status::nameMap().jsonName(3), "details");
}

TEST(StatusTest, DetailsKeepTheirOrderAndCompareInOrder) {
    Status s = status(3, "bad");
    s.setDetails({detail("type.googleapis.com/a.B", "\x08\x01"s), detail("t/c", "")});
    const std::string bytes = s.serializedBytes();
    // The first detail takes 1d hex, or 29 bytes: 2 and 23 for the type URL, then 4 for the value
    // with its tag and length. The second has an empty value, which is left out, so 5 bytes are
    // enough.
    EXPECT_EQ(bytes,
              "\x08\x03\x12\x03"
              "bad"
              "\x1a\x1d\x0a\x17type.googleapis.com/a.B\x12\x02\x08\x01"
              "\x1a\x05\x0a\x03t/c"s);
    const Status decoded = Status::parse(bytes);
    // Stops the test if the size is wrong, since the next line reads the second detail.
    ASSERT_EQ(decoded.details().size(), 2u);
    EXPECT_EQ(decoded.details()[1].type_url(), "t/c");
    EXPECT_EQ(decoded, s);

    Status swapped = s;
    // The same two details in the other order make a different status.
    swapped.setDetails({s.details()[1], s.details()[0]});
    EXPECT_NE(swapped, s);
    Status shorter = s;
    shorter.setDetails({s.details()[0]});
    EXPECT_NE(shorter, s);

    // 40 is field 8, which a status does not define.
    EXPECT_EQ(Status::parse("\x08\x01\x40\x02"s).unknownFields(), "\x40\x02"s);
    // The detail's own length of 2 fits, but the type URL inside it claims nine bytes and none are
    // left.
    EXPECT_THROW(Status::parse("\x1a\x02\x0a\x09"s), platform::protobuf::DecodingError);
}

}  // namespace
}  // namespace ondrel
