#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFormat.h"

struct mpg123_handle_struct;

namespace ondrel::platform {

// Decodes a whole block of MP3 data to interleaved 16-bit PCM, piece by piece, with
// libmpg123's feed reader. Making one decodes the first frame, so data that holds
// no decodable MP3 frame is refused up front. Not thread-safe: one thread reads.
class Mp3Decoder {
public:
    static std::unique_ptr<Mp3Decoder> create(std::span<const std::uint8_t> data,
                                              AudioError* error = nullptr);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Int16 at the stream's rate and channel count, as the first frame gave them.
    const AudioFormat& format() const { return format_; }

    // Writes up to `out.size()` bytes of PCM, whole frames only, and returns how
    // many it wrote; 0 once the stream has ended. `error` is set when decoding
    // failed: the stream ends there, and the PCM written before the failure is good.
    std::size_t read(std::span<std::byte> out, std::optional<AudioError>& error);
    bool atEnd() const { return ended_ && headOffset_ == head_.size() && !pendingError_; }

private:
    Mp3Decoder(mpg123_handle_struct* handle, AudioFormat format, std::vector<std::byte> head,
               bool ended, std::optional<AudioError> pendingError);

    mpg123_handle_struct* handle_;
    AudioFormat format_;
    std::vector<std::byte> head_;  // PCM decoded before it was asked for
    std::size_t headOffset_ = 0;
    bool ended_;
    std::optional<AudioError> pendingError_;  // met while decoding the head
};

}  // namespace ondrel::platform
