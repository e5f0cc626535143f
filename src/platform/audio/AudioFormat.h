#pragma once

#include <cstddef>
#include <string>

namespace ondrel::platform {

// The shape of PCM audio: sample type, rate and channel count. Samples are always
// interleaved (frame after frame, channels side by side), which is how Qt
// Multimedia hands them over and how the service wants them.
class AudioFormat {
public:
    enum class SampleFormat { UInt8, Int16, Int32, Float32 };

    AudioFormat() = default;
    AudioFormat(SampleFormat sampleFormat, double sampleRate, int channelCount);

    SampleFormat sampleFormat() const { return sampleFormat_; }
    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }

    // False for the default-constructed format and for a rate or channel count
    // that is not positive.
    bool isValid() const;
    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channelCount_; }

    // Channel `channel` of the interleaved frame at `frame`, as a float in [-1, 1).
    static float sampleAt(const std::byte* frame, SampleFormat type, int channel = 0);

    // "44100 Hz, 2 ch, Float32": for log lines and test failures.
    std::string description() const;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;

private:
    SampleFormat sampleFormat_ = SampleFormat::Int16;
    double sampleRate_ = 0;
    int channelCount_ = 0;
};

}  // namespace ondrel::platform
