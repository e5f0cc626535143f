/*
 * Checks the protobuf runtime by passing a hand-written message through encode, decode, textFormat
 * and hashValue and comparing the results with bytes and text spelled out by hand. Sample supplies
 * both directions: traverse offers its set fields to a visitor, and decodeMessage takes fields
 * back from a Reader, leaving those it does not claim in unknownFields. Malformed input has to end
 * in DecodingError, and text that is not UTF-8 in EncodingError on the way out. Further tests
 * cover name lookup, Any equality and the copy-on-write SharedStorage. The tests build their own
 * values and do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <concepts>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/protobuf/EnumerationValue.h"
#include "platform/protobuf/Message.h"
#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/SharedStorage.h"

namespace ondrel::platform::protobuf {
namespace {

using namespace std::string_literals;

// Numbers without a name are legal values: the tests send -2 through the wire and print 9 as a
// plain number.
class Colour : public EnumerationValue<Colour, 1> {
public:
    using EnumerationValue::EnumerationValue;
    static const NameMap& nameMap() {
        static const NameMap names{{0, "COLOUR_UNSPECIFIED"}, {1, "RED"}};
        return names;
    }
};

// A message with one field of every kind the runtime serves, and a child of its own
// type so nesting can go as deep as a test needs.
struct Sample {
    std::int32_t count = 0;
    std::string text;
    std::string data;
    // Held by pointer because Sample is incomplete here, and null means absent. Copying a Sample
    // copies only the pointer, so both copies then share one child.
    std::shared_ptr<Sample> child;
    Colour colour;
    std::vector<Any> details;
    // Whole fields as they arrived, tags included, so that encoding can append them without
    // understanding them.
    std::string unknownFields;

    static std::string_view fullName() { return "ondrel.test.Sample"; }
    static const NameMap& nameMap() {
        static const NameMap names{{1, "count"}, {2, "text"},   {3, "data"},
                                   {4, "child"}, {5, "colour"}, {6, "details"}};
        return names;
    }
    // The order of these calls is the order of the encoded bytes and of the text lines. Scalars at
    // their default value are skipped, so a fresh Sample encodes to nothing.
    template <class V>
    void traverse(V& v) const {
        if (count != 0)
            v.visitInt32(count, 1);
        if (!text.empty())
            v.visitString(text, 2);
        if (!data.empty())
            v.visitBytes(data, 3);
        // Presence is the pointer, not the content: an empty child is still visited and prints as
        // an empty block.
        if (child)
            v.visitMessage(*child, 4);
        if (colour.rawValue() != 0)
            v.visitEnum(colour, 5);
        for (const Any& detail : details)
            v.visitAny(detail, 6);
        v.visitUnknown(unknownFields);
    }
    void decodeMessage(Reader& reader) {
        // The callback returns true once it has consumed the field's value. False leaves the field
        // to the reader, which stores it in unknownFields.
        reader.readFields(unknownFields, [&](FieldTag field) {
            switch (field.number) {
                case 1:
                    count = reader.readInt32(field);
                    return true;
                case 2:
                    reader.readString(field, text);
                    return true;
                case 3:
                    reader.readBytes(field, data);
                    return true;
                case 4:
                    // An existing child is reused, which is what makes a second field 4 merge into
                    // the first instead of replacing it.
                    if (!child)
                        child = std::make_shared<Sample>();
                    reader.readMessage(field, *child);
                    return true;
                case 5:
                    colour = Colour(reader.readInt32(field));
                    return true;
                case 6:
                    // Each occurrence of field 6 appends one entry, so the order of the details is
                    // their order on the wire.
                    reader.readAny(field, details.emplace_back());
                    return true;
                default:
                    return false;
            }
        });
    }
};

Any makeAny(std::string typeUrl, std::string value) {
    Any any;
    any.set_type_url(std::move(typeUrl));
    any.set_value(std::move(value));
    return any;
}

// Builds depth messages inside one another from the inside out, each pass wrapping the bytes so
// far in field 4 (tag 0x22). nested(2) is 22 02 22 00: an empty child within a child.
std::string nested(int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) {
        std::string length;
        // Writes the length as a varint, seven bits at a time from the lowest, with the high bit
        // set while more follow. A length of 130 gives 82 01. The test sits inside the loop so
        // that length 0 still yields one byte.
        for (std::size_t n = bytes.size();; n >>= 7) {
            length += static_cast<char>(n < 0x80 ? n : (n & 0x7f) | 0x80);
            if (n < 0x80)
                break;
        }
        bytes = "\x22"s + length + bytes;
    }
    return bytes;
}

TEST(NameMapTest, DerivesJsonNamesAndFindsEitherName) {
    // The numbers are out of order on purpose, since a lookup must not rely on how the list was
    // written.
    const NameMap names{{3, "converse_state"}, {1, "audio_in_config"}, {2, "code"}};
    EXPECT_EQ(names.protoName(1), "audio_in_config");
    EXPECT_EQ(names.jsonName(1), "audioInConfig");
    EXPECT_EQ(names.jsonName(2), "code");
    EXPECT_EQ(names.jsonName(3), "converseState");
    EXPECT_EQ(names.protoName(4), "");
    EXPECT_EQ(names.number("converseState"), 3);
    EXPECT_EQ(names.number("converse_state"), 3);
    EXPECT_EQ(names.number("nothing"), std::nullopt);
    EXPECT_EQ(NameMap::jsonNameFor("spoken_request_text"), "spokenRequestText");
}

TEST(WireTest, WritesFieldsInTheOrderTheMessageGivesThemThenUnknownBytes) {
    Sample sample;
    sample.count = 150;
    sample.text = "hé";
    sample.child = std::make_shared<Sample>();
    sample.child->colour = Colour(1);
    sample.details.push_back(makeAny("t/x", "v"));
    sample.unknownFields = "\x48\x01"s;
    const std::string expected =
        "\x08\x96\x01"                  // count
        "\x12\x03h\xc3\xa9"             // text
        "\x22\x02\x28\x01"              // child { colour: RED }
        "\x32\x08\x0a\x03t/x\x12\x01v"  // details
        "\x48\x01"s;                    // unknown
    EXPECT_EQ(encode(sample), expected);

    const Sample decoded = decode<Sample>(expected);
    EXPECT_EQ(decoded.count, 150);
    EXPECT_EQ(decoded.text, "hé");
    ASSERT_TRUE(decoded.child);
    EXPECT_EQ(decoded.child->colour, Colour(1));
    ASSERT_EQ(decoded.details.size(), 1u);
    EXPECT_TRUE(anyEquals(decoded.details[0], sample.details[0]));
    EXPECT_EQ(decoded.unknownFields, "\x48\x01"s);
}

// A negative int32 is widened to 64 bits before it is written, and 64 bits at seven per byte need
// ten bytes: for -1, nine of ff and a final 01. Enum numbers follow the same path.
TEST(WireTest, NegativeNumbersTakeTenBytesAndComeBack) {
    Sample sample;
    sample.count = -1;
    sample.colour = Colour(-2);
    const std::string bytes = encode(sample);
    EXPECT_EQ(bytes,
              "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"
              "\x28\xfe\xff\xff\xff\xff\xff\xff\xff\xff\x01"s);
    const Sample decoded = decode<Sample>(bytes);
    EXPECT_EQ(decoded.count, -1);
    EXPECT_EQ(decoded.colour, Colour(-2));
}

TEST(WireTest, KeepsUnknownFieldsOfEveryWireTypeAsTheyCameInOrder) {
    // A varint with a non-minimal tag, a fixed64, a length-delimited and a fixed32,
    // with a known field between them.
    const std::string unknownA =
        "\xb8\x00\x05"                            // field 7, tag in two bytes
        "\x41\x01\x02\x03\x04\x05\x06\x07\x08"s;  // field 8, fixed64
    const std::string unknownB =
        "\x4a\x02hi"              // field 9, length-delimited
        "\x55\x01\x02\x03\x04"s;  // field 10, fixed32
    const Sample decoded = decode<Sample>(unknownA + "\x08\x01"s + unknownB);
    EXPECT_EQ(decoded.count, 1);
    EXPECT_EQ(decoded.unknownFields, unknownA + unknownB);
    // Position relative to known fields is not kept: count moves to the front, while the unknown
    // bytes stay in their own order, two-byte tag included.
    EXPECT_EQ(encode(decoded), "\x08\x01"s + unknownA + unknownB);
}

// The input reads count 1, child with count 5, count 2, child with empty text, child with colour
// 1. The last count wins, while the child gathers count 5 and colour 1 from separate occurrences.
TEST(WireTest, LaterScalarReplacesEarlierAndLaterMessageMerges) {
    const std::string bytes = "\x08\x01\x22\x02\x08\x05\x08\x02\x22\x02\x12\x00\x22\x02\x28\x01"s;
    const Sample decoded = decode<Sample>(bytes);
    EXPECT_EQ(decoded.count, 2);
    ASSERT_TRUE(decoded.child);
    EXPECT_EQ(decoded.child->count, 5);
    EXPECT_EQ(decoded.child->colour, Colour(1));
}

struct MalformedCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string bytes;
};

class MalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, EndsDecodingWithAnError) {
    EXPECT_THROW(decode<Sample>(GetParam().bytes), DecodingError);
}

// Where a literal is split before "abc", the split ends the hex escape, which would otherwise
// swallow the letters as further digits. In nestedLengthPastOuter the five bytes do exist in the
// input, but the child was given only two, so the inner length must be checked against the child's
// end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedTest,
    testing::Values(
        MalformedCase{"truncatedVarint", "\x08\x96"s}, MalformedCase{"truncatedTag", "\x88"s},
        MalformedCase{"overlongVarint", "\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"s},
        MalformedCase{"fieldNumberZero", "\x00\x01"s},
        MalformedCase{"lengthPastEnd",
                      "\x1a\x05"
                      "abc"s},
        MalformedCase{"unknownLengthPastEnd",
                      "\x4a\x05"
                      "abc"s},
        MalformedCase{"nestedLengthPastOuter",
                      "\x22\x02\x1a\x05"
                      "abcde"s},
        MalformedCase{"truncatedFixed64", "\x41\x01\x02"s},
        MalformedCase{"truncatedFixed32", "\x55\x01"s},
        MalformedCase{"wrongWireTypeForVarintField", "\x0a\x00"s},
        MalformedCase{"wrongWireTypeForBytesField", "\x18\x01"s},
        MalformedCase{"wrongWireTypeForMessageField", "\x25\x00\x00\x00\x00"s},
        MalformedCase{"startGroup", "\x4b\x4c"s}, MalformedCase{"endGroup", "\x4c"s},
        MalformedCase{"wireTypeSix", "\x4e\x00"s}, MalformedCase{"wireTypeSeven", "\x4f\x00"s},
        MalformedCase{"textNotUtf8", "\x12\x02\xc3\x28"s},
        MalformedCase{"anyNotAnAny", "\x32\x02\x0a\x05"s},
        MalformedCase{"nestingPastTheLimit", nested(Reader::defaultRecursionLimit + 1)}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(WireTest, NestingUpToTheLimitDecodes) {
    EXPECT_NO_THROW(decode<Sample>(nested(Reader::defaultRecursionLimit)));
    // The outermost message does not count as a level: with a limit of 2, two nested children pass
    // and a third fails.
    EXPECT_THROW(decode<Sample>(nested(3), 2), DecodingError);
    EXPECT_NO_THROW(decode<Sample>(nested(2), 2));
}

TEST(WireTest, ErrorNamesTheMessageAndThePlace) {
    try {
        decode<Sample>("\x08\x01\x08\x96"s);
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        // The offset counts from zero and points at the tag of the failing field, not at the
        // varint that breaks off one byte later.
        EXPECT_EQ(std::string(error.what()),
                  "ondrel.test.Sample: truncated varint in field 1 at byte 2");
    }
}

TEST(WireTest, RefusesToWriteTextThatIsNotUtf8) {
    Sample sample;
    sample.text = "\xc3\x28"s;
    EXPECT_THROW(encode(sample), EncodingError);
    // Empty text is not visited, so the second encode meets only the bytes field.
    sample.text.clear();
    sample.data = "\xc3\x28"s;  // bytes may hold anything
    EXPECT_EQ(encode(sample), "\x1a\x02\xc3\x28"s);
}

TEST(TextFormatTest, NamesFieldsNestsBlocksAndEscapesBytes) {
    Sample sample;
    sample.count = 7;
    sample.text = "say \"hé\"\t";
    sample.data = "\x00\x01\n\xff"s;
    sample.child = std::make_shared<Sample>();
    sample.child->colour = Colour(1);
    sample.child->child = std::make_shared<Sample>();
    sample.colour = Colour(9);
    sample.details.push_back(makeAny("t/x", "v"));
    sample.unknownFields = "\x48\x01\x55\x01\x00\x00\x00\x5a\x01z"s;
    // Text keeps its UTF-8 characters, while bytes outside printable ASCII become three-digit
    // octal. Unknown fields have only their number for a name, and their wire type picks the form:
    // decimal for a varint, hex for a fixed32, a quoted string for length-delimited.
    EXPECT_EQ(textFormat(sample),
              "count: 7\n"
              "text: \"say \\\"hé\\\"\\t\"\n"
              "data: \"\\000\\001\\n\\377\"\n"
              "child {\n"
              "  child {\n"
              "  }\n"
              "  colour: RED\n"
              "}\n"
              "colour: 9\n"
              "details {\n"
              "  type_url: \"t/x\"\n"
              "  value: \"v\"\n"
              "}\n"
              "9: 1\n"
              "10: 0x00000001\n"
              "11: \"z\"\n");
    EXPECT_EQ(debugDescription(Sample{}), "ondrel.test.Sample:\n");
}

TEST(HashTest, FollowsEqualContent) {
    Sample a;
    a.count = 3;
    a.child = std::make_shared<Sample>();
    a.child->text = "x";
    Sample b = a;
    // The copy still shares its child with a, so b gets a child of its own. This shows that the
    // hash follows content rather than the pointer, and keeps the write below from changing a as
    // well.
    b.child = std::make_shared<Sample>(*a.child);
    EXPECT_EQ(hashValue(a), hashValue(b));

    b.child->text = "y";
    EXPECT_NE(hashValue(a), hashValue(b));
    Sample c = a;
    c.unknownFields = "\x48\x01"s;
    EXPECT_NE(hashValue(a), hashValue(c));
    // The same value under another number is another message.
    Sample d;
    d.colour = Colour(3);
    Sample e;
    e.count = 3;
    EXPECT_NE(hashValue(d), hashValue(e));
}

TEST(AnyTest, EqualByTypeUrlAndValueOnly) {
    EXPECT_TRUE(anyEquals(makeAny("a", "1"), makeAny("a", "1")));
    EXPECT_FALSE(anyEquals(makeAny("a", "1"), makeAny("b", "1")));
    EXPECT_FALSE(anyEquals(makeAny("a", "1"), makeAny("a", "2")));
}

// A message that lacks an == of its own must not compare equal through its base.
struct WithoutEquality : MessageBase<WithoutEquality> {
    std::string text;
};
static_assert(!std::equality_comparable<WithoutEquality>);

TEST(SharedStorageTest, CopiesShareUntilOneWritesAndAMovedFromValueStaysReadable) {
    struct Fields {
        std::string text;
    };
    SharedStorage<Fields> original;
    original.writable().text = "a";

    SharedStorage<Fields> copy = original;
    // Fields has no == of its own, so equality here can only mean that both hold the same object.
    EXPECT_TRUE(copy == original);
    copy.writable().text = "b";
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(original->text, "a");
    EXPECT_EQ(copy->text, "b");

    SharedStorage<Fields> moved = std::move(original);
    // The move leaves original sharing the object with moved, so the write that follows has to
    // detach it first or moved would change too.
    EXPECT_EQ(original->text, "a");  // NOLINT(bugprone-use-after-move): it stays readable
    original.writable().text = "c";
    EXPECT_EQ(moved->text, "a");
    EXPECT_EQ(original->text, "c");

    EXPECT_FALSE(SharedStorage<Fields>() == SharedStorage<Fields>());
}

}  // namespace
}  // namespace ondrel::platform::protobuf
