/*
 * Copies incoming bytes into one reused buffer and emits it whenever it fills.
 */
#include "platform/audio/PcmFramer.h"

#include <algorithm>
#include <cstring>

namespace ondrel::platform {

PcmFramer::PcmFramer(AudioFormat format, std::uint32_t framesPerBuffer)
    : buffer_(format, framesPerBuffer) {
    buffer_.setFrameLength(buffer_.frameCapacity());
}

void PcmFramer::push(std::span<const std::byte> bytes, const Emit& emit) {
    // Zero when the format is invalid or no frames were asked for; the loop would then take 0
    // bytes each round and never end.
    const std::size_t full = buffer_.byteLength();
    if (full == 0) {
        return;
    }
    while (!bytes.empty()) {
        const std::size_t take = std::min(full - filled_, bytes.size());
        std::memcpy(buffer_.data() + filled_, bytes.data(), take);
        filled_ += take;
        bytes = bytes.subspan(take);
        if (filled_ == full) {
            filled_ = 0;
            emit(buffer_, sampleTime_);
            // Counts frames, not bytes: buffers of 1024 frames are emitted at 0, 1024, 2048.
            sampleTime_ += buffer_.frameLength();
        }
    }
}

void PcmFramer::reset() {
    filled_ = 0;
    sampleTime_ = 0;
}

}  // namespace ondrel::platform
