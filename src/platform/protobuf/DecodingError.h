#pragma once

#include <stdexcept>
#include <string>

namespace ondrel::platform::protobuf {

// Thrown when bytes are not a well-formed wire form of the message asked for. The
// message being decoded is dropped with it: callers never see a half-filled value.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace ondrel::platform::protobuf
