/*
 * Checks how metadata and call results are validated, looked up and put into text for people to
 * read. The descriptions must stay useful without giving away credentials, so the tests look both
 * for what has to appear and for what must not.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/grpc/CallResult.h"
#include "platform/grpc/Metadata.h"

namespace ondrel::platform::grpc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(MetadataTest, DescriptionNeverShowsCredentials) {
    const Metadata metadata = Metadata::fromEntries({{"authorization", "Bearer tok123"},
                                                     {"Proxy-Authorization", "Basic abc"},
                                                     {"x-trace-bin", std::string("\0\1\2", 3)},
                                                     {"x-client", "ondrel"}});
    const std::string text = metadata.description();
    EXPECT_THAT(text, Not(HasSubstr("tok123")));
    EXPECT_THAT(text, Not(HasSubstr("abc")));
    EXPECT_THAT(text, HasSubstr("authorization: <redacted>"));
    EXPECT_THAT(text, HasSubstr("x-trace-bin: <3 bytes>"));
    EXPECT_THAT(text, HasSubstr("x-client: \"ondrel\""));
    EXPECT_EQ(Metadata().description(), "[]");
}

TEST(MetadataTest, ValueLooksUpKeysRegardlessOfCase) {
    Metadata metadata = Metadata::fromMap({{"x-one", "1"}});
    // A key may occur more than once; value then answers the first entry, "1" and not "again".
    metadata.add("x-one", "again");
    EXPECT_EQ(metadata.value("X-One"), "1");
    EXPECT_EQ(metadata.value("x-two"), std::nullopt);
}

TEST(MetadataTest, ValidEntriesAreThoseGrpcSends) {
    struct Case {
        Metadata::Entry entry;
        bool valid;
    };
    // Control bytes are allowed only under a "-bin" key. Elsewhere a line break or a byte outside
    // ASCII, as in the last case, makes the entry invalid.
    for (const Case& c : {Case{{"authorization", "Bearer "}, true}, Case{{"a-b_c.d9", "v"}, true},
                          Case{{"x-bin", std::string("\0\n", 2)}, true}, Case{{"", "v"}, false},
                          Case{{"Upper", "v"}, false}, Case{{"sp ace", "v"}, false},
                          Case{{"x", "line\nbreak"}, false}, Case{{"x", "caf\xc3\xa9"}, false}}) {
        EXPECT_EQ(Metadata::isValidEntry(c.entry), c.valid) << c.entry.first;
    }
}

TEST(CallResultTest, DescriptionNamesTheStatusAndBothMetadata) {
    CallResult result;
    result.statusCode = 16;
    result.statusMessage = "token expired";
    result.trailingMetadata = Metadata::fromMap({{"authorization", "Bearer x"}});
    const std::string text = result.description();
    EXPECT_THAT(text, HasSubstr("status 16 (UNAUTHENTICATED)"));
    EXPECT_THAT(text, HasSubstr("\"token expired\""));
    EXPECT_THAT(text, HasSubstr("initial metadata none"));
    EXPECT_THAT(text, Not(HasSubstr("Bearer x")));
    // A code without a name falls back to its number.
    EXPECT_EQ(statusCodeName(99), "code 99");
}

}  // namespace
}  // namespace ondrel::platform::grpc
