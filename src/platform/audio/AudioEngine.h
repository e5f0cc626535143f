#pragma once

#include <optional>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioInputNode.h"

namespace ondrel::platform {

// The process's one audio engine: captures the microphone through its input node
// while it runs. The application makes one (QtAudioEngine) and hands it to every
// owner; tests hand over a fake. Every member may be called from any thread.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Starts capturing. False, with one log line, when capture cannot start (no
    // input device, the device refused, the engine shut down). Starting a running
    // engine does nothing.
    virtual bool start() = 0;
    // After it returns no tap is called until the next start. Called from inside a
    // tap it takes effect when that tap returns.
    virtual void stop() = 0;
    // True from a successful start until stop, shutdown, or a capture that fails
    // on its own (the device goes, the sound server ends): the engine then stops
    // by itself, with one log line.
    virtual bool running() const = 0;

    // Ends capture for good, for the application's applicationWillTerminate
    // (before the event loop ends, so that nothing of audio is left for static
    // teardown): stops the engine and ends its capture thread, and returns once
    // the sound server has had time to answer the closing of the capture. start()
    // fails afterwards; taps stay as they are and are never called again. Not from
    // inside a tap.
    virtual void shutdown() = 0;

    // Never null for an engine that was made.
    virtual AudioInputNode* inputNode() = 0;

    // Attached capture devices; empty when there is none.
    virtual std::vector<AudioDevice> inputDevices() const = 0;
    virtual std::optional<AudioDevice> currentInputDevice() const = 0;
    virtual std::optional<AudioDevice> currentOutputDevice() const = 0;
};

}  // namespace ondrel::platform
