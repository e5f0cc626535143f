#pragma once

#include <string>
#include <string_view>

namespace ondrel::platform {

// Writes one line to standard output. Safe from any thread: lines from different
// threads never interleave. The text goes through printableLine first, so a
// multi-line rendering (a message's text form, an error description) still takes
// exactly one line, and text from outside (a server's message, a provider's error)
// cannot steer the terminal. Never pass a secret.
void log(std::string_view line);

// `text` made safe for one line of a log or report: line breaks and the other
// spacing controls (tab, vertical tab, form feed, NEL, U+2028, U+2029) become a
// space; every other control character (C0, DEL, C1) and every byte that is not
// part of well-formed UTF-8 becomes U+FFFD. Well-formed UTF-8 text, letters of
// every script included, passes unchanged.
std::string printableLine(std::string_view text);

}  // namespace ondrel::platform
