#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ondrel::platform {

// Some hand-overs between our threads happen inside libraries that Debian does not
// build with ThreadSanitizer: gRPC's reactions, Qt's event queue and thread pool.
// Each orders everything done before work is handed over before that work runs,
// but ThreadSanitizer cannot see it. These two calls tell it: the handing side
// calls handOff(token) just before it hands the work over, the receiving side
// takeOver(token) first thing when the work runs, with the same token (the address
// of the reactor or of the work itself). Without ThreadSanitizer they are nothing.
inline void handOff([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace ondrel::platform
