#pragma once

#include <memory>

#include "platform/audio/AudioEngine.h"

namespace ondrel::platform {

// The audio engine on Qt Multimedia: a QAudioSource on the default input device,
// living on a capture thread of its own. The source only copies what it captures
// into the input node's taps, which re-frame it; all format work is plain code.
// Make one per process, on the main thread, after the Q(Gui)Application; shut it
// down before the event loop ends.
class QtAudioEngine final : public AudioEngine {
public:
    QtAudioEngine();
    ~QtAudioEngine() override;
    QtAudioEngine(const QtAudioEngine&) = delete;
    QtAudioEngine& operator=(const QtAudioEngine&) = delete;

    bool start() override;
    void stop() override;
    void shutdown() override;
    bool running() const override;
    AudioInputNode* inputNode() override;
    std::vector<AudioDevice> inputDevices() const override;
    std::optional<AudioDevice> currentInputDevice() const override;
    std::optional<AudioDevice> currentOutputDevice() const override;

private:
    class Capture;
    std::unique_ptr<Capture> capture_;
};

}  // namespace ondrel::platform
