/*
 * Turns a stream of PCM buffers into one channel at another rate by pulling: convertToBuffer asks
 * the input block for a buffer, appendMixedDown averages its channels into pending_, and libsoxr
 * resamples from there into the output. create checks the formats and builds the resampler, which
 * the converter then owns. pending_, its offset, ended_ and the resampler's own history outlive a
 * call, so calls on one converter must come in stream order, with reset between unrelated streams.
 */
#include "platform/audio/AudioConverter.h"

#include <soxr.h>


namespace ondrel::platform {

namespace {

AudioError makeError(std::string description) {
    return AudioError{std::move(description), "The audio could not be converted."};
}

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::create(const AudioFormat& from,
                                                       const AudioFormat& to, AudioError* error) {
    auto fail = [error](std::string why) -> std::unique_ptr<AudioConverter> {
        if (error) {
            *error = makeError(std::move(why));
        }
        return nullptr;
    };
    if (!from.isValid() || !to.isValid()) {
        return fail("invalid format: from " + from.description() + " to " + to.description());
    }
    const bool int16Out = to.sampleFormat() == AudioFormat::SampleFormat::Int16;
    const bool floatOut = to.sampleFormat() == AudioFormat::SampleFormat::Float32;
    if (to.channelCount() != 1 || !(int16Out || floatOut)) {
        return fail("unsupported output format " + to.description() +
                    ": one channel of Int16 or Float32 is needed");
    }
    // Mixing down happens before the resampler, so it always sees one channel of
    // floats; only the output type varies.
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, int16Out ? SOXR_INT16_I : SOXR_FLOAT32_I);
    // The source is a 16-bit microphone as a rule: dither would only add noise, and
    // without it the same input always gives the same output.
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t soxrError = nullptr;
    soxr_t resampler =
        soxr_create(from.sampleRate(), to.sampleRate(), 1, &soxrError, &io, &quality, nullptr);
    if (soxrError || !resampler) {
        return fail(std::string("resampler: ") + (soxrError ? soxrError : "not created"));
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(from, to, resampler));
}

AudioConverter::AudioConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler)
    : from_(from), to_(to), resampler_(resampler) {}

AudioConverter::~AudioConverter() {
    soxr_delete(resampler_);
}

void AudioConverter::reset() {
    soxr_clear(resampler_);
    pending_.clear();
    pendingOffset_ = 0;
    // Once ended_ is set no more input is asked for, so a new stream needs it cleared.
    ended_ = false;
}

void AudioConverter::appendMixedDown(const PcmBuffer& buffer) {
    // Storage is recycled once everything in it has been taken. convertToBuffer calls this just in
    // that state, so pending_ never holds more than one input buffer.
    if (pendingOffset_ == pending_.size()) {
        pending_.clear();
        pendingOffset_ = 0;
    }
    const int channels = from_.channelCount();
    const int frameBytes = from_.bytesPerFrame();
    const auto type = from_.sampleFormat();
    const std::byte* frame = buffer.data();
    pending_.reserve(pending_.size() + buffer.frameLength());
    for (std::uint32_t i = 0; i < buffer.frameLength(); ++i, frame += frameBytes) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            sum += AudioFormat::sampleAt(frame, type, c);
        }
        // The mean stays within the range of the samples, so mixing cannot clip: 0.5 and -0.25
        // give 0.125.
        pending_.push_back(sum / static_cast<float>(channels));
    }
}

AudioConverter::OutputStatus AudioConverter::convertToBuffer(PcmBuffer& output,
                                                             std::optional<AudioError>& error,
                                                             const InputBlock& input) {
    error.reset();
    output.setFrameLength(0);
    if (output.format() != to_) {
        error = makeError("output buffer is " + output.format().description() + ", expected " +
                          to_.description());
        return OutputStatus::Error;
    }
    const std::uint32_t capacity = output.frameCapacity();
    const std::size_t frameBytes = static_cast<std::size_t>(to_.bytesPerFrame());
    std::uint32_t produced = 0;
    bool ranDry = false;

    // One resampler step: `in` null flushes, `in` with length 0 only collects what
    // the resampler already holds.
    auto run = [&](const float* in, std::size_t length, std::size_t* used) -> bool {
        std::size_t done = 0;
        std::size_t taken = 0;
        // Appends behind the frames already made. With a capacity of 160, 100 produced and 2 bytes
        // per frame, it writes from byte 200 and makes at most 60 frames.
        soxr_error_t e =
            soxr_process(resampler_, in, length, &taken, output.data() + produced * frameBytes,
                         capacity - produced, &done);
        if (e) {
            error = makeError(std::string("resampler: ") + e);
            return false;
        }
        if (used) {
            *used = taken;
        }
        produced += static_cast<std::uint32_t>(done);
        return true;
    };

    while (produced < capacity) {
        // Input is asked for only when nothing is waiting. ranDry lasts for this call, so a later
        // call asks again, while ended_ lasts until reset.
        if (pendingOffset_ == pending_.size() && !ended_ && !ranDry) {
            InputStatus status = InputStatus::NoDataNow;
            // status starts as NoDataNow, so a missing input block, or one that leaves it unset,
            // counts as having nothing for now.
            const PcmBuffer* buffer = input ? input(capacity - produced, status) : nullptr;
            if (status == InputStatus::HaveData) {
                if (!buffer || buffer->format() != from_) {
                    error = makeError(
                        "input buffer is " +
                        (buffer ? buffer->format().description() : std::string("absent")) +
                        ", expected " + from_.description());
                    // What earlier input gave in this call belongs to the stream.
                    output.setFrameLength(produced);
                    return OutputStatus::Error;
                }
                appendMixedDown(*buffer);
                continue;
            }
            if (status == InputStatus::EndOfStream) {
                ended_ = true;
            } else {
                ranDry = true;
            }
        }
        if (pendingOffset_ < pending_.size()) {
            std::size_t used = 0;
            const std::uint32_t before = produced;
            if (!run(pending_.data() + pendingOffset_, pending_.size() - pendingOffset_, &used)) {
                output.setFrameLength(0);
                return OutputStatus::Error;
            }
            pendingOffset_ += used;
            if (used == 0 && produced == before) {
                // The resampler took nothing and gave nothing: leave the rest for
                // the next call rather than spin.
                break;
            }
            continue;
        }
        // Reached with no pending input, when the block has run dry or the stream has ended. soxr
        // takes a null input as the end of the stream, so a mere pause has to pass a real pointer,
        // though with length 0 nothing is read from it.
        const std::uint32_t before = produced;
        static const float none = 0.0f;
        if (!run(ended_ ? nullptr : &none, 0, nullptr)) {
            output.setFrameLength(0);
            return OutputStatus::Error;
        }
        output.setFrameLength(produced);
        if (produced == before) {
            return ended_ ? OutputStatus::EndOfStream : OutputStatus::InputRanDry;
        }
        // A pause needs one collecting step. After the end the loop goes on flushing until a step
        // yields nothing, which gives EndOfStream, or the output is full.
        if (!ended_) {
            return OutputStatus::InputRanDry;
        }
    }
    output.setFrameLength(produced);
    // If the last flushed frames fill the buffer exactly, this is HaveData and a later call
    // reports EndOfStream. InputRanDry here comes from the break above, with input still waiting
    // in pending_. A capacity of 0 gives HaveData with no frames.
    return produced == capacity ? OutputStatus::HaveData : OutputStatus::InputRanDry;
}

}  // namespace ondrel::platform
