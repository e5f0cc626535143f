#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace ondrel::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence that starts text[at], or 0 when
// the bytes there are not one (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string printableLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = sequenceLength(text, at);
        const std::string_view sequence = text.substr(at, length);
        if (length == 0) {
            out += kReplacement;
            at += 1;
            continue;
        }
        at += length;
        const auto lead = static_cast<unsigned char>(sequence[0]);
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            const bool spacing =
                lead == '\t' || lead == '\n' || lead == '\v' || lead == '\f' || lead == '\r';
            out += spacing ? std::string_view(" ") : kReplacement;
        } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls; NEL among them is a line break.
            out += static_cast<unsigned char>(sequence[1]) == 0x85 ? std::string_view(" ")
                                                                   : kReplacement;
        } else if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9") {
            out += ' ';  // the line and paragraph separators
        } else {
            out += sequence;
        }
    }
    return out;
}

void log(std::string_view line) {
    static std::mutex mutex;
    std::string out = printableLine(line);
    out.push_back('\n');
    std::lock_guard lock(mutex);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace ondrel::platform
