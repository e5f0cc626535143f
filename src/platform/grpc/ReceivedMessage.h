#pragma once

#include <string>

namespace ondrel::platform::grpc {

// One message of a stream, as the reader took it off the wire.
struct ReceivedMessage {
    std::string bytes;
    // False when gRPC could not hand over the message's bytes: a message did arrive
    // but what it said is lost, so a receiver takes it for one that does not decode,
    // never for an empty message.
    bool readable = true;
};

}  // namespace ondrel::platform::grpc
