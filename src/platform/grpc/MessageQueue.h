#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ondrel::platform::grpc {

// Pairs the incoming messages of one stream with the receives asked of it: each
// message goes to exactly one receive, the earliest one asked, in stream order,
// whether the message or the receive comes first. The stream's reader pushes
// messages as they arrive, with nobody waiting for them, so nothing is lost while
// no receive is outstanding.
//
// Callbacks run one at a time and in stream order: a receive whose message is ready
// while another callback is still running is called after that one returns, on the
// thread that ran it. A callback therefore must not wait for a later receive of the
// same stream.
class MessageQueue {
public:
    // Gets the next message, or no message once the stream has ended.
    using Callback = std::function<void(std::optional<std::string>)>;

    // Asks for the next message. When one is already here the callback runs on the
    // calling thread before receive returns; otherwise it runs on the thread that
    // pushes the message (or ends the stream).
    void receive(Callback callback);

    // The reader's side. push and end only pair; flush runs the callbacks that are
    // ready, so a reader can start its next read before it calls back.
    void push(std::string message);
    void end();
    void flush();

    // What a reader does with each message it read: queue it, start its next read,
    // then call back. Queueing before the next read starts keeps a message that the
    // next read brings in on another thread from overtaking this one.
    template <class StartNextRead>
    void pushThenRead(std::string message, StartNextRead&& startNextRead) {
        push(std::move(message));
        startNextRead();
        flush();
    }

    bool ended() const;

private:
    void flushLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::deque<std::string> messages_;
    std::deque<Callback> waiting_;
    std::deque<std::pair<Callback, std::optional<std::string>>> ready_;
    bool ended_ = false;
    bool flushing_ = false;
};

}  // namespace ondrel::platform::grpc
