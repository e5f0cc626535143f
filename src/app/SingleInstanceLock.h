#pragma once

#include <optional>
#include <string>

namespace ondrel {

// Keeps a second Ondrel of the same user from starting: two would put two icons in
// the tray and fight over the same global shortcuts.
//
// The lock is an flock() on $XDG_RUNTIME_DIR/ondrel.lock (a file of our own under
// /tmp when the variable is unset), held from acquire() until the process ends. The
// kernel lets go of it however the holder ends, a crash included, so no stale lock
// is ever left to clear. Its descriptor is not inherited by the programs we start.
class SingleInstanceLock {
public:
    enum class Result { acquired, heldElsewhere, failed };

    // acquired: this process is the one. heldElsewhere: another process of this
    // user holds it. failed: the lock file could not be made (the reason goes to
    // `error`); the caller should run all the same rather than not at all.
    static Result acquire(std::string* error = nullptr);

    // Where the lock lives for this user.
    static std::string lockFilePath();
};

}  // namespace ondrel
