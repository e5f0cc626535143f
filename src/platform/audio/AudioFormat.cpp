/*
 * Checks PCM formats, sizes their samples and turns one raw interleaved sample into a float. The
 * sample type alone picks the width and the scaling, so the byte counts and the offsets in
 * sampleAt must agree.
 */
#include "platform/audio/AudioFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ondrel::platform {

AudioFormat::AudioFormat(SampleFormat sampleFormat, double sampleRate, int channelCount)
    : sampleFormat_(sampleFormat), sampleRate_(sampleRate), channelCount_(channelCount) {}

bool AudioFormat::isValid() const {
    // Infinity would pass the comparison with 0, so finiteness is tested separately.
    return std::isfinite(sampleRate_) && sampleRate_ > 0 && channelCount_ > 0;
}

int AudioFormat::bytesPerSample() const {
    switch (sampleFormat_) {
        case SampleFormat::UInt8:
            return 1;
        case SampleFormat::Int16:
            return 2;
        case SampleFormat::Int32:
        case SampleFormat::Float32:
            return 4;
    }
    // Reached only by a value outside the enum.
    return 0;
}

float AudioFormat::sampleAt(const std::byte* frame, SampleFormat type, int channel) {
    switch (type) {
        case SampleFormat::UInt8: {
            const auto v = static_cast<std::uint8_t>(frame[channel]);
            // Unsigned samples are centred on 128: 0 gives -1, 128 gives 0 and 192 gives 0.5.
            return (static_cast<float>(v) - 128.0f) / 128.0f;
        }
        case SampleFormat::Int16: {
            std::int16_t v;
            // Copied rather than cast, since a byte pointer need not be aligned for the sample
            // type.
            std::memcpy(&v, frame + channel * 2, 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case SampleFormat::Int32: {
            std::int32_t v;
            std::memcpy(&v, frame + channel * 4, 4);
            // A double holds every 32-bit integer exactly, so rounding happens only in the final
            // narrowing to float.
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        case SampleFormat::Float32: {
            float v;
            std::memcpy(&v, frame + channel * 4, 4);
            return v;
        }
    }
    return 0.0f;
}

std::string AudioFormat::description() const {
    const char* type = "?";
    switch (sampleFormat_) {
        case SampleFormat::UInt8:
            type = "UInt8";
            break;
        case SampleFormat::Int16:
            type = "Int16";
            break;
        case SampleFormat::Int32:
            type = "Int32";
            break;
        case SampleFormat::Float32:
            type = "Float32";
            break;
    }
    char rate[32];
    // %g drops trailing zeros, so 44100.0 prints as "44100".
    std::snprintf(rate, sizeof rate, "%g", sampleRate_);
    return std::string(rate) + " Hz, " + std::to_string(channelCount_) + " ch, " + type;
}

}  // namespace ondrel::platform
