#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace ondrel::platform::grpc {

// gRPC lets a stream have one write in flight: a message, the server's initial
// metadata, the client's half-close or the server's status. A WriteSlot puts a
// reactor's writes through it one after another, in the order they were asked for,
// the closing one (half-close or status) after all the others.
//
// It has no lock of its own: the reactor's mutex guards it, held around every call
// except where a member says otherwise.
class WriteSlot {
public:
    // Told whether the write went out; runs in the write's reaction, on a gRPC thread.
    using Done = std::function<void(bool ok)>;

    struct Write {
        // Starts the write on the stream. Runs with the reactor's lock released, on
        // the thread that asked for the write or in the reaction of the write before.
        std::function<void()> start;
        // May be empty.
        Done done;
    };

    void push(Write write);
    // The closing write; the reactor refuses every write asked for after it.
    void close(Write write);

    bool closeRequested() const { return closeRequested_; }
    bool closeStarted() const { return closeStarted_; }
    // Nothing in flight and nothing waiting, the closing write included.
    bool idle() const;

    // Starts the next write when the slot is free. With holdClosing the closing
    // write waits for a later call. Returns true, with the lock released, when it
    // started one; false, with the lock still held, when there was nothing to start.
    bool startNext(std::unique_lock<std::mutex>& lock, bool holdClosing = false);

    // In the reaction of the write in flight, with the reactor's lock NOT held:
    // frees the slot under `mutex` (the reactor's), then calls that write's done
    // with the lock released. The reactor starts the next write afterwards.
    void finish(std::mutex& mutex, bool ok);

private:
    std::deque<Write> writes_;
    Write closing_;
    Done inFlightDone_;
    bool busy_ = false;
    bool closeRequested_ = false;
    bool closeStarted_ = false;
};

}  // namespace ondrel::platform::grpc
