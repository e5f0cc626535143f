#include "platform/audio/AudioTapSet.h"

#include <algorithm>

#include "platform/Log.h"

namespace ondrel::platform {

std::shared_ptr<AudioTapSet> AudioTapSet::create(AudioFormat format) {
    return std::shared_ptr<AudioTapSet>(new AudioTapSet(format));
}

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
        tap->framer = PcmFramer(format, tap->framer.framesPerBuffer());
    }
}

AudioTap AudioTapSet::install(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                              AudioInputNode::TapBlock block) {
    std::unique_lock lock(mutex_);
    const AudioFormat own = format_;
    std::string refusal;
    if (bufferSize == 0) {
        refusal = "a buffer size of 0";
    } else if (!block) {
        refusal = "no tap block";
    } else if (format && *format != own) {
        refusal =
            "asked for " + format->description() + ", the microphone captures " + own.description();
    }
    if (!refusal.empty()) {
        lock.unlock();
        log("Audio tap refused: " + refusal);
        return {};
    }
    const auto id = nextId_++;
    taps_.push_back(std::make_shared<Tap>(id, std::move(block), PcmFramer(own, bufferSize)));
    return AudioTap(weak_from_this(), id);
}

void AudioTapSet::remove(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    const auto it =
        std::find_if(taps_.begin(), taps_.end(), [id](const auto& tap) { return tap->id == id; });
    if (it != taps_.end()) {
        (*it)->removed = true;
        taps_.erase(it);
    }
    // On the pushing thread this runs inside a tap: either the removed one, whose
    // call must be allowed to end, or another, and then the removed one is not
    // running.
    if (pushingThread_ != std::this_thread::get_id()) {
        callEnded_.wait(lock, [&] { return calling_ != id; });
    }
}

void AudioTapSet::push(std::span<const std::byte> bytes) {
    std::unique_lock lock(mutex_);
    // A copy: taps may be installed or removed while they are called.
    const std::vector<std::shared_ptr<Tap>> taps = taps_;
    pushingThread_ = std::this_thread::get_id();
    for (const auto& tap : taps) {
        if (tap->removed) {
            continue;
        }
        calling_ = tap->id;
        lock.unlock();
        tap->framer.push(bytes, [&tap](const PcmBuffer& buffer, std::int64_t sampleTime) {
            // A chunk may hold several buffers; a tap removed by one of them hears
            // none of the rest.
            if (!tap->removed) {
                tap->block(buffer, sampleTime);
            }
        });
        lock.lock();
        calling_ = 0;
        callEnded_.notify_all();
    }
    pushingThread_ = {};
    // A removed tap's block (and what it holds) may go with the copy: not under
    // the lock.
    lock.unlock();
}

void AudioTapSet::reset() {
    std::lock_guard lock(mutex_);
    for (const auto& tap : taps_) {
        tap->framer.reset();
    }
}

}  // namespace ondrel::platform
