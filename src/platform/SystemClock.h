#pragma once

#include "platform/Clock.h"

namespace ondrel::platform {

// Wall-clock time, and delays measured by the Qt event loop of the main thread.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    void callAfter(double seconds, std::function<void()> fn) override;
};

}  // namespace ondrel::platform
