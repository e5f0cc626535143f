#pragma once

#include <stdexcept>
#include <string>

namespace ondrel::platform::protobuf {

// Thrown when a message cannot be written to the wire form (a string field that is
// not UTF-8, a message past the 2 GiB the wire form can describe).
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace ondrel::platform::protobuf
