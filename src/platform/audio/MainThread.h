#pragma once

#include <functional>

namespace ondrel::platform {

// Queues `work` to run on the main thread's event loop, after what is already
// queued there. Callable from any thread.
void postToMainThread(std::function<void()> work);

}  // namespace ondrel::platform
