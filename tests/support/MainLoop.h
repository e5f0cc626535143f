#pragma once

#include <functional>

class QCoreApplication;

namespace ondrel::test {

// The process's application object, made on first use (a QCoreApplication) when
// the test program has none yet, so Dispatch's main queue exists.
QCoreApplication& application();

// Runs the main thread's event loop until `done` is true or `timeoutMs` of real
// time have passed; true when `done` came true. For waits on other threads, the
// network or D-Bus, never for a delay that a FakeClock can stand in for.
bool runMainLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace ondrel::test
