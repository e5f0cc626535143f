#pragma once

#include <stdexcept>

namespace ondrel::platform::grpc {

// What the layer throws when an operation cannot be requested (a call used before it
// was started, a second close, a server that cannot listen), and what it hands to a
// send's error handler when an accepted message could not be sent.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ondrel::platform::grpc
