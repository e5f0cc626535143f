#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/AudioInputNode.h"
#include "platform/audio/AudioTap.h"
#include "platform/audio/PcmFramer.h"

namespace ondrel::platform {

// The taps of an input node: each one re-frames the captured byte stream to its own
// buffer size. Install and remove from any thread; push from one thread at a time
// (the capture thread). Taps are called outside the set's lock, so a tap may
// install or remove taps, itself included; a removal from another thread waits for
// the removed tap's call in progress (AudioTap::remove).
//
// Made only as a shared object: the AudioTap handles it gives out keep a weak
// reference to it, so that they can outlive the node.
class AudioTapSet : public std::enable_shared_from_this<AudioTapSet> {
public:
    static std::shared_ptr<AudioTapSet> create(AudioFormat format);

    AudioFormat format() const;
    // Re-frames the taps for a new capture format. Call only while nothing pushes.
    void setFormat(AudioFormat format);

    // An empty handle, with one log line that says why, when the tap is refused: a
    // size of 0, no block, or a format that is not the set's (the node does not
    // convert).
    AudioTap install(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                     AudioInputNode::TapBlock block);

    // Hands captured bytes, in the set's format, to every tap.
    void push(std::span<const std::byte> bytes);
    // Drops partial buffers and restarts the sample time, so a new capture does not
    // start with the last one's tail. Call only while nothing pushes.
    void reset();

private:
    friend class AudioTap;

    struct Tap {
        Tap(std::uint64_t id, AudioInputNode::TapBlock block, PcmFramer framer)
            : id(id), block(std::move(block)), framer(std::move(framer)) {}
        const std::uint64_t id;
        const AudioInputNode::TapBlock block;
        PcmFramer framer;  // only the pushing thread, or anyone while nothing pushes
        std::atomic<bool> removed{false};
    };

    explicit AudioTapSet(AudioFormat format);
    void remove(std::uint64_t id);

    mutable std::mutex mutex_;
    std::condition_variable callEnded_;
    AudioFormat format_;
    std::vector<std::shared_ptr<Tap>> taps_;
    std::uint64_t nextId_ = 1;
    std::uint64_t calling_ = 0;      // the tap being called, 0 for none
    std::thread::id pushingThread_;  // while a push runs
};

}  // namespace ondrel::platform
