#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioTap.h"
#include "platform/audio/PcmBuffer.h"

namespace ondrel::platform {

// The microphone side of the audio engine: its format, volume and device, and the
// taps through which owners receive what it captures.
//
// Several owners may tap the node at once: every installed tap receives every
// captured frame, cut into buffers of its own size. Taps are called one after the
// other, one buffer at a time, on the engine's capture thread, and only while the
// engine runs. A tap stays installed across stops and starts until its handle is
// removed (AudioTap::remove says what that waits for).
class AudioInputNode {
public:
    // Runs on the engine's capture thread. `sampleTime` is the position of the
    // buffer's first frame in the capture: 0 for the first buffer of every capture
    // (every start of the engine, and a restart on another device). The buffer is
    // reused after the call: copy what must outlive it.
    using TapBlock = std::function<void(const PcmBuffer& buffer, std::int64_t sampleTime)>;

    virtual ~AudioInputNode() = default;

    // The format the node captures in now. setDevice may change it, also under a
    // running capture: tap buffers always come in the format of the moment, so a
    // tap looks at each buffer's format.
    virtual AudioFormat outputFormat() const = 0;

    // Installs a tap that receives buffers of exactly `bufferSize` frames. With a
    // `format`, the tap is refused unless that is the node's output format now: the
    // node does not convert. Refused too for a size of 0. A refused tap is an
    // empty handle and one log line.
    virtual AudioTap installTap(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                                TapBlock block) = 0;

    // Linear capture gain, 0.0 to 1.0.
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;

    // Captures from `device` from now on (a running capture moves over). Fails,
    // changing nothing, when the device is not an attached input device.
    virtual bool setDevice(const AudioDevice& device) = 0;
};

}  // namespace ondrel::platform
