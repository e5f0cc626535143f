#pragma once

#include <string_view>

namespace ondrel::platform {

// Writes one line to standard output. Safe from any thread: lines from different
// threads never interleave. A line break inside the text is written as a space, so
// a multi-line rendering (a message's text form, an error description) still
// takes exactly one line. Never pass a secret.
void log(std::string_view line);

}  // namespace ondrel::platform
