/*
 * Allocates the PCM storage once, at construction, and afterwards only moves the length within it;
 * an invalid format gets zero capacity, so both channel pointers stay null.
 */
#include "platform/audio/PcmBuffer.h"

#include <algorithm>

namespace ondrel::platform {

// storage_ is sized from format_ and frameCapacity_, so those two must stay declared before it.
PcmBuffer::PcmBuffer(AudioFormat format, std::uint32_t frameCapacity)
    : format_(format),
      frameCapacity_(format.isValid() ? frameCapacity : 0),
      storage_(static_cast<std::size_t>(frameCapacity_) * format_.bytesPerFrame()) {
    // Null for an empty buffer too, so a caller never writes through a pointer to
    // nothing.
    if (storage_.empty()) {
        return;
    }
    // Other sample types get no typed pointer and are reached through data().
    if (format_.sampleFormat() == AudioFormat::SampleFormat::Int16) {
        int16Channels_[0] = reinterpret_cast<std::int16_t*>(storage_.data());
    } else if (format_.sampleFormat() == AudioFormat::SampleFormat::Float32) {
        floatChannels_[0] = reinterpret_cast<float*>(storage_.data());
    }
}

void PcmBuffer::setFrameLength(std::uint32_t frames) {
    frameLength_ = std::min(frames, frameCapacity_);
}

std::size_t PcmBuffer::byteLength() const {
    return static_cast<std::size_t>(frameLength_) * format_.bytesPerFrame();
}

}  // namespace ondrel::platform
