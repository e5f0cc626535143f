/*
 * Checks what log() prints: one line on standard output per call, with control characters and
 * bytes that are not UTF-8 replaced. Each row of a table pairs a text with the line expected for
 * it; the test sends the text through logged(), which captures standard output, and compares the
 * two.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Log.h"

namespace ondrel::platform {
namespace {

using namespace std::string_view_literals;

// U+FFFD, the mark of a character that was replaced.
#define REPLACED "\xEF\xBF\xBD"

std::string logged(std::string_view text) {
    ::testing::internal::CaptureStdout();
    log(text);
    return ::testing::internal::GetCapturedStdout();
}

TEST(LogTest, EveryLineIsOneLineOfWellFormedTextWithoutControlCharacters) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view expected;
    };
    // A literal is split after a hex escape when a hex digit follows, as in "\xC2\x9B" before
    // "31m", because the escape would swallow it. The NUL row needs the sv suffix, since a view
    // made from a plain literal ends at the first NUL. A malformed sequence costs one mark per
    // byte: "\xF4\x90\x80\x80" gives four.
    const Case cases[] = {
        {"plain", "Exp Date : 2027-03-04T05:06:07Z", "Exp Date : 2027-03-04T05:06:07Z"},
        {"line breaks and tabs", "one\ntwo\r\nthree\tfour\v\f", "one two  three four  "},
        {"letters of other scripts", "Grüße aus Köln, Ελληνικά, 東京, emoji 🎙",
         "Grüße aus Köln, Ελληνικά, 東京, emoji 🎙"},
        {"terminal escapes", "\x1b[2J\x1b]0;title\x07gone",
         REPLACED "[2J" REPLACED "]0;title" REPLACED "gone"},
        {"NUL, backspace and DEL", "a\0b\bc\x7f"sv, "a" REPLACED "b" REPLACED "c" REPLACED},
        {"C1 controls",
         "\xC2\x9B"
         "31m and \xC2\x85next",
         REPLACED "31m and  next"},
        {"Unicode line separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a b c"},
        {"bytes that are not UTF-8", "\xFF|\x80|\xE2\x82|\xC0\x80|\xED\xA0\x80|\xF4\x90\x80\x80",
         REPLACED "|" REPLACED "|" REPLACED REPLACED "|" REPLACED REPLACED
                  "|" REPLACED REPLACED REPLACED "|" REPLACED REPLACED REPLACED REPLACED},
        {"a sequence cut off at the end", "end\xF0\x9F\x8E", "end" REPLACED REPLACED REPLACED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logged(c.text), std::string(c.expected) + "\n");
    }
}

}  // namespace
}  // namespace ondrel::platform
