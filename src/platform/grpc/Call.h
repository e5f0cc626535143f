#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/grpc/CallResult.h"
#include "platform/grpc/Error.h"
#include "platform/grpc/Metadata.h"
#include "platform/grpc/ReceivedMessage.h"

namespace grpc {
class Channel;
}

namespace ondrel::platform::grpc {

class ClientStream;

// One bidirectional streaming call, made by Channel::makeCall. Its operations may be
// called from any thread.
//
// Once started, the call reads the stream ahead into a queue of its own, so every
// message reaches exactly one receive, in stream order, also when it arrives while
// no receive is outstanding; it stops reading while a few messages lie unread (see
// MessageQueue for that and for how the callbacks run). Sends are queued and written
// one after another in the order they were made; sends and a close asked for while
// start is still under way wait for it.
//
// Dropping the last reference neither cancels nor closes the call: it runs until the
// server ends it, reading on without keeping what no receive has asked for, and its
// completion is still called.
class Call {
public:
    // Runs once on a gRPC thread, with the call's final result, after the last
    // receive callback has been told of the end of the stream.
    using Completion = std::function<void(const CallResult&)>;
    // Runs on a gRPC thread when a message that send accepted could not be written.
    using SendErrorHandler = std::function<void(const Error&)>;
    // See MessageQueue::Callback; runs on a gRPC thread or on the receiving thread.
    using ReceiveCallback = std::function<void(std::optional<ReceivedMessage>)>;
    // Runs once on a gRPC thread (or on the calling thread when the call is already
    // over) when the sending side is closed.
    using CloseCompletion = std::function<void()>;

    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    const std::string& methodPath() const;

    // Starts the call with the metadata, as a bidirectional stream with no initial
    // message. Throws Error for a second start or for metadata gRPC would not send.
    void start(const Metadata& metadata, Completion completion);

    // Queues one message. Throws Error before the start, after closeSending or once
    // the call is over; a failure after that goes to onError.
    void send(std::string bytes, SendErrorHandler onError);

    // Asks for the next message. Throws Error before the start.
    void receive(ReceiveCallback callback);

    // Closes the sending side once the queued messages are written. Throws Error
    // before the start and when the sending side is already closed.
    void closeSending(CloseCompletion completion);

private:
    friend class Channel;
    Call(std::shared_ptr<::grpc::Channel> channel, std::string methodPath,
         std::optional<std::string> host);

    std::shared_ptr<ClientStream> stream_;
};

}  // namespace ondrel::platform::grpc
