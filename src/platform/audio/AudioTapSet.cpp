#include "platform/audio/AudioTapSet.h"

#include <algorithm>

namespace ondrel::platform {

AudioTapSet::AudioTapSet(AudioFormat format) : format_(format) {}

AudioFormat AudioTapSet::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

void AudioTapSet::setFormat(AudioFormat format) {
    std::lock_guard lock(mutex_);
    if (format == format_) {
        return;
    }
    format_ = format;
    for (auto& tap : taps_) {
        tap = std::make_shared<Tap>(
            Tap{tap->id, tap->block, PcmFramer(format, tap->framer.framesPerBuffer())});
    }
}

AudioInputNode::TapId AudioTapSet::install(std::uint32_t bufferSize,
                                           std::optional<AudioFormat> format,
                                           AudioInputNode::TapBlock block) {
    std::lock_guard lock(mutex_);
    if (bufferSize == 0 || !block || (format && *format != format_)) {
        return 0;
    }
    const auto id = nextId_++;
    taps_.push_back(
        std::make_shared<Tap>(Tap{id, std::move(block), PcmFramer(format_, bufferSize)}));
    return id;
}

void AudioTapSet::remove(AudioInputNode::TapId tap) {
    std::lock_guard lock(mutex_);
    std::erase_if(taps_, [tap](const auto& t) { return t->id == tap; });
}

void AudioTapSet::push(std::span<const std::byte> bytes) {
    std::vector<std::shared_ptr<Tap>> taps;
    {
        std::lock_guard lock(mutex_);
        taps = taps_;
    }
    for (const auto& tap : taps) {
        tap->framer.push(bytes, tap->block);
    }
}

void AudioTapSet::reset() {
    std::lock_guard lock(mutex_);
    for (const auto& tap : taps_) {
        tap->framer.reset();
    }
}

}  // namespace ondrel::platform
