#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/grpc/ReceivedMessage.h"

namespace ondrel::platform::grpc {

// Pairs the incoming messages of one stream with the receives asked of it: each
// message goes to exactly one receive, the earliest one asked, in stream order,
// whether the message or the receive comes first.
//
// The stream's reader reads ahead while nobody waits, so nothing is lost while no
// receive is outstanding, but only until kCapacity messages lie unread: then it
// stops reading until a receive takes one. gRPC's flow control then holds the peer
// back, so a peer that sends faster than the receives take cannot fill our memory.
//
// Callbacks run one at a time and in stream order: a receive whose message is ready
// while another callback is still running is called after that one returns, on the
// thread that ran it. A callback therefore must not wait for a later receive of the
// same stream. Each callback is destroyed as soon as it has run, with no lock held,
// so it may hold the last reference to whatever owns the queue.
class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    // Enough to ride out a receiver that is busy for a moment; few enough that a
    // flooding peer is stopped by flow control rather than by running out of memory.
    static constexpr std::size_t kCapacity = 8;

    // Gets the next message, or no message once the stream has ended.
    using Callback = std::function<void(std::optional<ReceivedMessage>)>;
    // Starts the stream's next read. Called with no lock held: in the reader's read
    // reaction (from push), or, when a full queue held the read back, on the thread
    // of the receive or abandon that made room.
    using StartRead = std::function<void()>;

    static std::shared_ptr<MessageQueue> create(StartRead startRead);

    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Asks for the next message. When one is already here the callback runs on the
    // calling thread before receive returns; otherwise it runs on the thread that
    // pushes the message (or ends the stream).
    void receive(Callback callback);

    // The reader's side. push, from the read reaction that brought the message:
    // queues it, starts the next read unless the queue is now full, then calls back.
    // Queueing before the next read starts keeps a message that the next read
    // brings in on another thread from overtaking this one.
    void push(ReceivedMessage message);
    // The stream has no more messages: receives get none once the queued ones are
    // taken. Calls back the receives that were waiting.
    void end();

    // Nobody will ask for a message any more (the stream's last handle is gone):
    // the unread messages are dropped, and reading goes on, without pausing again,
    // so that the stream can still run to its end.
    void abandon();

private:
    explicit MessageQueue(StartRead startRead);

    // Runs the ready callbacks unless another thread already does. Takes the held
    // lock and always returns with it released.
    void runReady(std::unique_lock<std::mutex>& lock);

    const StartRead startRead_;
    std::mutex mutex_;
    std::deque<ReceivedMessage> messages_;
    std::deque<Callback> waiting_;
    std::deque<std::pair<Callback, std::optional<ReceivedMessage>>> ready_;
    bool ended_ = false;
    bool abandoned_ = false;
    bool readingPaused_ = false;
    bool running_ = false;
};

}  // namespace ondrel::platform::grpc
