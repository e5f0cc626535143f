#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/grpc/Error.h"
#include "platform/grpc/Metadata.h"
#include "platform/grpc/ReceivedMessage.h"

namespace ondrel::platform::grpc {

class ServerStream;

// The server's handle on one incoming call, given to the Server's handler. Its
// operations may be called from any thread.
//
// Like the client's Call, it reads the stream ahead from the moment the call
// arrives, up to a few unread messages, so every message reaches exactly one receive
// in stream order; reading stops when the status goes out. Messages, initial
// metadata and the final status are sent one after another in the order they were
// asked for.
//
// A call whose last handle is dropped before a status was sent is ended by the
// layer: with UNIMPLEMENTED when nothing at all was sent (nobody took the call),
// with UNKNOWN otherwise. A gRPC client would otherwise wait for it forever.
class ServerCall {
public:
    // Runs once on a gRPC thread when the operation has completed; ok is false when
    // the call was over before it could.
    using Completion = std::function<void(bool ok)>;
    // See MessageQueue::Callback; runs on a gRPC thread or on the receiving thread.
    using ReceiveCallback = std::function<void(std::optional<ReceivedMessage>)>;

    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

    const std::string& host() const;
    const std::string& methodPath() const;
    const std::string& peer() const;  // the caller, e.g. "ipv4:127.0.0.1:40506"
    const Metadata& requestMetadata() const;

    // Throws Error when initial metadata has already gone out (with an earlier send
    // or a status), or for an entry gRPC would not send.
    void sendInitialMetadata(const Metadata& metadata, Completion completion);

    void receive(ReceiveCallback callback);

    // Throws Error once a status has been asked for.
    void send(std::string bytes, Completion completion);

    // Ends the call once the queued messages are sent; the completion runs when gRPC
    // is done with the call. Throws Error for a second status or for trailing
    // metadata gRPC would not send.
    void sendStatus(int code, std::string message, const Metadata& trailingMetadata,
                    Completion completion);

private:
    friend class Server;
    explicit ServerCall(std::shared_ptr<ServerStream> stream);

    std::shared_ptr<ServerStream> stream_;
};

}  // namespace ondrel::platform::grpc
