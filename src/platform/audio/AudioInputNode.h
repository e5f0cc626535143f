#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"

namespace ondrel::platform {

// The microphone side of the audio engine: its format, volume and device, and the
// taps through which owners receive what it captures.
//
// Several owners may tap the node at once: every installed tap receives every
// captured frame, cut into buffers of its own size. Taps are called one after the
// other, one buffer at a time, on the engine's capture thread, and only while the
// engine runs. A tap stays installed across stops and starts until it is removed.
class AudioInputNode {
public:
    // Runs on the engine's capture thread. The buffer is reused after the call:
    // copy what must outlive it.
    using TapBlock = std::function<void(const PcmBuffer& buffer, std::int64_t sampleTime)>;
    using TapId = std::uint64_t;  // 0 is never a valid tap

    virtual ~AudioInputNode() = default;

    // The format of every tap buffer.
    virtual AudioFormat outputFormat() const = 0;

    // Installs a tap that receives buffers of exactly `bufferSize` frames. With a
    // `format`, the tap is refused (0 is returned) unless it is the node's own
    // output format: the node does not convert. Refused too for a size of 0.
    virtual TapId installTap(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                             TapBlock block) = 0;
    // After it returns the tap is not called again, except for a call that was
    // already running on the capture thread.
    virtual void removeTap(TapId tap) = 0;

    // Linear capture gain, 0.0 to 1.0.
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;

    // Captures from `device` from now on (a running capture moves over). Fails,
    // changing nothing, when the device is not an attached input device.
    virtual bool setDevice(const AudioDevice& device) = 0;
};

}  // namespace ondrel::platform
