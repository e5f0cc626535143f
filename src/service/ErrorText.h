#pragma once

#include <exception>
#include <string>

namespace ondrel {

// The two renderings of an error that the conversation's log lines use: its
// textual form names what kind of error it is ("endOfStream" for a client error,
// "DecodingError(...)" for a message that did not decode), its description says
// what happened in words.
std::string errorTextualForm(const std::exception& error);
std::string errorDescription(const std::exception& error);

}  // namespace ondrel
