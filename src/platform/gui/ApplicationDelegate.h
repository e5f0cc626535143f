#pragma once

namespace ondrel::platform {

// What the process's owner learns of the application's life. All three run on the
// main thread, in this order, each once.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Before the main loop handles its first event.
    virtual void applicationWillFinishLaunching() {}
    // From the main loop's first turn: the event loop is running.
    virtual void applicationDidFinishLaunching() {}
    // From terminate(), before the main loop stops.
    virtual void applicationWillTerminate() {}
};

}  // namespace ondrel::platform
