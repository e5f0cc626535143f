#pragma once

#include <cstdint>
#include <memory>

namespace ondrel::platform {

class AudioTapSet;

// One tap installed on an input node, removed when this handle is removed, moved
// over or destroyed. The handle may outlive the node and the engine: removing it
// then does nothing. Move-only.
class [[nodiscard]] AudioTap {
public:
    AudioTap() = default;
    ~AudioTap();
    AudioTap(AudioTap&& other) noexcept;
    AudioTap& operator=(AudioTap&& other) noexcept;
    AudioTap(const AudioTap&) = delete;
    AudioTap& operator=(const AudioTap&) = delete;

    // False for a tap the node refused, and once removed.
    explicit operator bool() const { return id_ != 0; }

    // After it returns the tap is never called again, so whatever the tap uses may
    // go. A call running on the capture thread is waited for; called from inside
    // the tap itself, that call runs on to its end and nothing follows it. Any
    // thread; a tap must therefore not wait for a thread that may remove it.
    void remove();

private:
    friend class AudioTapSet;
    AudioTap(std::weak_ptr<AudioTapSet> taps, std::uint64_t id);

    std::weak_ptr<AudioTapSet> taps_;
    std::uint64_t id_ = 0;
};

}  // namespace ondrel::platform
