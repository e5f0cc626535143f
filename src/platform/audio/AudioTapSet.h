#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/AudioInputNode.h"
#include "platform/audio/PcmFramer.h"

namespace ondrel::platform {

// The taps of an input node: each one re-frames the captured byte stream to its own
// buffer size. Install and remove from any thread; push from the one capture
// thread. The list is guarded only while it is read or changed, never while a tap
// runs, so a tap may install or remove taps.
class AudioTapSet {
public:
    explicit AudioTapSet(AudioFormat format);

    AudioFormat format() const;
    // Re-frames the taps for a new capture format. Call only while nothing pushes.
    void setFormat(AudioFormat format);

    AudioInputNode::TapId install(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                                  AudioInputNode::TapBlock block);
    void remove(AudioInputNode::TapId tap);

    // Hands captured bytes, in the set's format, to every tap.
    void push(std::span<const std::byte> bytes);
    // Drops partial buffers, so a new capture does not start with the last one's
    // tail. Call only while nothing pushes.
    void reset();

private:
    struct Tap {
        AudioInputNode::TapId id;
        AudioInputNode::TapBlock block;
        PcmFramer framer;
    };

    mutable std::mutex mutex_;
    AudioFormat format_;
    std::vector<std::shared_ptr<Tap>> taps_;
    AudioInputNode::TapId nextId_ = 1;
};

}  // namespace ondrel::platform
