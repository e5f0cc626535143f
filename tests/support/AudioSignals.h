/*
 * Builds sine tones as interleaved float frames, converts them to 16-bit samples and measures
 * level and pitch from such samples. The functions share no state and chain by value: the output
 * of sine goes through toInt16 and from there into rms or frequency. The pitch measurement takes
 * each element as one time step, so it needs a single channel.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace ondrel::test {

// Synthetic signals and what the audio tests measure of them.

inline std::vector<float> sine(double hz, double rate, std::size_t frames, double amplitude,
                               int channels = 1, std::size_t startFrame = 0) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase comes from the absolute frame number, so a block made with startFrame set to
        // the frames already produced continues the wave without a jump.
        const float v =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz *
                                                    static_cast<double>(i + startFrame) / rate));
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
        }
    }
    return out;
}

inline std::vector<std::int16_t> toInt16(std::span<const float> in) {
    std::vector<std::int16_t> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Clamping first keeps the rounded value within 16 bits: 1.5 becomes 32767 and -1.0
        // becomes -32767.
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}

inline double rms(std::span<const std::int16_t> s) {
    if (s.empty()) {
        return 0;
    }
    double sum = 0;
    for (auto v : s) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(s.size())) / 32768.0;
}

inline double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Frequency from the count of rising zero crossings, with sub-sample interpolation
// of the first and last.
inline double frequency(std::span<const std::int16_t> s, double rate) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) +
                             static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            if (first < 0) {
                first = t;
            } else {
                // The first crossing only opens the measured span; each later one closes a whole
                // period.
                ++crossings;
            }
            last = t;
        }
    }
    // Crossings at samples 10, 110 and 210 make two periods in 200 samples, which is 441 Hz at a
    // rate of 44100. Fewer than two crossings give 0.
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

}  // namespace ondrel::test
