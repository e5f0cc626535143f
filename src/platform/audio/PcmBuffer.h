#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/AudioFormat.h"

namespace ondrel::platform {

// A block of interleaved PCM frames with a fixed capacity and a current length.
// Move-only: the channel-pointer arrays point into the buffer's own storage.
class PcmBuffer {
public:
    PcmBuffer(AudioFormat format, std::uint32_t frameCapacity);
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;
    PcmBuffer(PcmBuffer&&) noexcept = default;
    PcmBuffer& operator=(PcmBuffer&&) noexcept = default;

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames);

    std::byte* data() { return storage_.data(); }
    const std::byte* data() const { return storage_.data(); }
    std::size_t byteLength() const;

    // The channel-pointer arrays: interleaved samples have one entry, pointing at
    // the first frame. Null when the samples are not of that type.
    std::int16_t* const* int16ChannelData() { return int16Channels_[0] ? int16Channels_ : nullptr; }
    const std::int16_t* const* int16ChannelData() const {
        return int16Channels_[0] ? int16Channels_ : nullptr;
    }
    float* const* floatChannelData() { return floatChannels_[0] ? floatChannels_ : nullptr; }
    const float* const* floatChannelData() const {
        return floatChannels_[0] ? floatChannels_ : nullptr;
    }

private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<std::byte> storage_;
    std::int16_t* int16Channels_[1] = {nullptr};
    float* floatChannels_[1] = {nullptr};
};

}  // namespace ondrel::platform
