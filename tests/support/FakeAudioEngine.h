#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioTapSet.h"

namespace ondrel::test {

// An audio engine without devices. feed() hands samples to the taps on the calling
// thread (standing in for the capture thread), through the same re-framing as the
// real engine, and only while the engine runs.
class FakeAudioEngine final : public platform::AudioEngine, public platform::AudioInputNode {
public:
    explicit FakeAudioEngine(
        platform::AudioFormat format = {platform::AudioFormat::SampleFormat::Int16, 44100, 1})
        : taps_(platform::AudioTapSet::create(format)) {}

    // Test controls.
    void feed(std::span<const std::int16_t> samples) { feedBytes(std::as_bytes(samples)); }
    void feed(std::span<const float> samples) { feedBytes(std::as_bytes(samples)); }
    void feedBytes(std::span<const std::byte> bytes) {
        if (running_) {
            taps_->push(bytes);
        }
    }
    // What a device switch to one of another format does: the taps' buffers come
    // in the new format from now on.
    void setCaptureFormat(platform::AudioFormat format) { taps_->setFormat(format); }
    std::vector<platform::AudioDevice> devices = {
        {"fake-mic", "Fake microphone", platform::AudioDevice::Mode::Input}};
    std::optional<platform::AudioDevice> output =
        platform::AudioDevice{"fake-speaker", "Fake speaker", platform::AudioDevice::Mode::Output};
    bool refuseStart = false;  // start() fails, as with a device that refuses
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::optional<platform::AudioDevice> device;

    // AudioEngine
    bool start() override {
        ++starts;
        if (refuseStart || shutDown_) {
            return false;
        }
        if (!running_) {
            taps_->reset();
        }
        running_ = true;
        return true;
    }
    void stop() override {
        ++stops;
        running_ = false;
    }
    bool running() const override { return running_; }
    void shutdown() override {
        shutDown_ = true;
        running_ = false;
    }
    platform::AudioInputNode* inputNode() override { return this; }
    std::vector<platform::AudioDevice> inputDevices() const override { return devices; }
    std::optional<platform::AudioDevice> currentInputDevice() const override {
        return devices.empty() ? std::nullopt : std::optional(devices.front());
    }
    std::optional<platform::AudioDevice> currentOutputDevice() const override { return output; }

    // AudioInputNode
    platform::AudioFormat outputFormat() const override { return taps_->format(); }
    platform::AudioTap installTap(std::uint32_t bufferSize,
                                  std::optional<platform::AudioFormat> format,
                                  TapBlock block) override {
        return taps_->install(bufferSize, format, std::move(block));
    }
    double volume() const override { return volume_; }
    void setVolume(double volume) override { volume_ = volume; }
    bool setDevice(const platform::AudioDevice& d) override {
        for (const auto& known : devices) {
            if (known == d) {
                device = d;
                return true;
            }
        }
        return false;
    }

private:
    std::shared_ptr<platform::AudioTapSet> taps_;
    std::atomic<bool> running_{false};
    std::atomic<bool> shutDown_{false};
    double volume_ = 1.0;
};

}  // namespace ondrel::test
