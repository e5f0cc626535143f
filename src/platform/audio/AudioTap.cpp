/*
 * Ties an installed tap to a move-only handle: destruction and move assignment both go through
 * remove(), and id 0 marks a handle with nothing left to remove.
 */
#include "platform/audio/AudioTap.h"

#include <utility>

#include "platform/audio/AudioTapSet.h"

namespace ondrel::platform {

AudioTap::AudioTap(std::weak_ptr<AudioTapSet> taps, std::uint64_t id)
    : taps_(std::move(taps)), id_(id) {}

AudioTap::~AudioTap() {
    remove();
}

AudioTap::AudioTap(AudioTap&& other) noexcept
    : taps_(std::move(other.taps_)), id_(std::exchange(other.id_, 0)) {}

AudioTap& AudioTap::operator=(AudioTap&& other) noexcept {
    if (this != &other) {
        // The tap held so far goes first, or overwriting its id would leave it installed.
        remove();
        taps_ = std::move(other.taps_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void AudioTap::remove() {
    // Zeroed before the removal, so a repeated call returns early.
    const auto id = std::exchange(id_, 0);
    if (id == 0) {
        return;
    }
    // Held for the removal: the node may be going on another thread meanwhile.
    if (auto taps = taps_.lock()) {
        taps->remove(id);
    }
    taps_.reset();
}

}  // namespace ondrel::platform
