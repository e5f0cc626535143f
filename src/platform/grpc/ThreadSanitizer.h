#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ondrel::platform::grpc {

// gRPC orders everything done before an operation is started before that
// operation's reaction runs, but it does so in libgrpc, which Debian does not build
// with ThreadSanitizer. These two calls tell ThreadSanitizer about that order: a
// reactor calls handOff(this) before every operation it starts and takeOver(this)
// first thing in every reaction. Without ThreadSanitizer they are nothing.
inline void handOff([[maybe_unused]] void* reactor) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(reactor);
#endif
}

inline void takeOver([[maybe_unused]] void* reactor) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(reactor);
#endif
}

}  // namespace ondrel::platform::grpc
