#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"

struct soxr;

namespace ondrel::platform {

// Converts interleaved PCM of any capture format (any sample type, any rate, any
// channel count) to one channel of 16-bit or float samples at another rate. Several
// channels are mixed down to their mean first; the rate change is libsoxr's at high
// quality. The resampler's state and any input it has not used yet carry over from
// one call to the next, so a stream cut into buffers comes out whole: no sample is
// lost or repeated at a buffer boundary. Not thread-safe: one thread converts.
class AudioConverter {
public:
    enum class InputStatus { HaveData, NoDataNow, EndOfStream };
    enum class OutputStatus {
        HaveData,     // the output buffer is full
        InputRanDry,  // the input block had nothing more for now
        EndOfStream,  // the input ended and everything has been flushed out
        Error,
    };

    // Asked for input whenever the converter has used up what it was given and the
    // output buffer still has room. It sets `status`; with HaveData it returns a
    // buffer in the converter's input format, which the converter has copied
    // before it asks again. Runs on the converting thread, inside convertToBuffer.
    using InputBlock =
        std::function<const PcmBuffer*(std::uint32_t framesWanted, InputStatus& status)>;

    // Null, with `error` filled in, when the formats cannot be converted: an
    // invalid format, or an output that is not one channel of Int16 or Float32.
    static std::unique_ptr<AudioConverter> create(const AudioFormat& from, const AudioFormat& to,
                                                  AudioError* error = nullptr);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    const AudioFormat& inputFormat() const { return from_; }
    const AudioFormat& outputFormat() const { return to_; }

    // Fills `output` with at most its capacity of frames and sets its frame length.
    // On Error, `error` says why. An input buffer in the wrong format is dropped
    // whole, and `output` keeps the frames that earlier input gave in this call;
    // the stream goes on with the next buffer. On any other error `output` holds
    // no frames.
    OutputStatus convertToBuffer(PcmBuffer& output, std::optional<AudioError>& error,
                                 const InputBlock& input);

    // Forgets the resampler's history and any unused input, for an unrelated stream.
    void reset();

    // Input handed over that the resampler has not taken yet: it waits for room in
    // the next output buffer, and the input block is not asked before it is used.
    bool hasUnusedInput() const { return pendingOffset_ < pending_.size(); }

private:
    AudioConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler);
    void appendMixedDown(const PcmBuffer& buffer);

    AudioFormat from_;
    AudioFormat to_;
    soxr* resampler_;
    std::vector<float> pending_;  // mixed-down input not yet taken by the resampler
    std::size_t pendingOffset_ = 0;
    bool ended_ = false;
};

}  // namespace ondrel::platform
