#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/audio/PcmBuffer.h"

namespace ondrel::platform {

// Cuts a stream of captured bytes, which arrives in chunks of any size (even
// splitting a frame), into buffers of exactly `framesPerBuffer` frames. A partial
// buffer is kept until the next push completes it; nothing is dropped or repeated.
// Not thread-safe: one thread pushes.
class PcmFramer {
public:
    // Called once for every full buffer, on the pushing thread. `sampleTime` is the
    // position of the buffer's first frame since the last reset. The buffer is
    // reused for the next one: copy what must outlive the call.
    using Emit = std::function<void(const PcmBuffer& buffer, std::int64_t sampleTime)>;

    PcmFramer(AudioFormat format, std::uint32_t framesPerBuffer);

    void push(std::span<const std::byte> bytes, const Emit& emit);
    // Drops a partial buffer and restarts the sample time at 0.
    void reset();

    const AudioFormat& format() const { return buffer_.format(); }
    std::uint32_t framesPerBuffer() const { return buffer_.frameCapacity(); }

private:
    PcmBuffer buffer_;
    std::size_t filled_ = 0;  // bytes
    std::int64_t sampleTime_ = 0;
};

}  // namespace ondrel::platform
