#pragma once

#include <functional>

namespace ondrel::platform {

// The two queues the program hands work to.
//
// The main queue is the Qt event loop of the main thread (the QCoreApplication's
// thread): work submitted there runs one piece at a time, in the order submitted
// from any one thread, always later than the call that submitted it. Without an
// application object there is no main queue: the work is dropped with a log line.
//
// The global queue is a pool of background threads that grows with the work, so a
// piece that blocks (a drain waiting on the network) does not hold up the others.
// The process does not wait for it when it exits.
class Dispatch {
public:
    // Runs fn on the main thread. Callable from any thread.
    static void mainAsync(std::function<void()> fn);

    // Runs fn on the main thread once `seconds` have passed on Clock::current().
    // Callable from any thread; nothing cancels it.
    static void mainAsyncAfter(double seconds, std::function<void()> fn);

    // Runs fn on a thread of the global queue. Callable from any thread. Pieces
    // may run at the same time as one another.
    static void globalAsync(std::function<void()> fn);
};

}  // namespace ondrel::platform
