#pragma once

#include <any>
#include <cstddef>
#include <cstdint>

namespace ondrel {

// What MicrophoneCapture needs of the assistant controller that composes it.
class CaptureOwner {
public:
    // A click on the waveform view; acts like the microphone button. Main thread.
    virtual void buttonAction(const std::any& sender) = 0;

    // One converted frame of the running turn, for the controller's API object
    // (its sendAudioFrame): 16-bit mono samples at 16000 Hz, `channelData[0]`
    // holding `frameLength` (1 to 1600) of them. Called only while the owner
    // forwards (MicrophoneCapture::startForwarding to stopForwarding). Runs on the
    // audio engine's capture thread, one frame at a time; the samples are
    // overwritten after the call returns.
    virtual void sendAudioFrame(const std::int16_t* const* channelData,
                                std::ptrdiff_t frameLength) = 0;

protected:
    ~CaptureOwner() = default;
};

}  // namespace ondrel
