#pragma once

namespace ondrel::platform {

// Qt 6.4 disconnects from PulseAudio at static teardown without holding the lock
// of its PulseAudio thread. When the server is still answering something at that
// moment (the close of a stream a few milliseconds earlier, the sink going idle
// after it, the first lists of devices after connecting), PulseAudio's own checks
// abort the process. So the audio shutdowns end by waiting until the last thing we
// asked of the server has had time to be answered; after that, nothing of ours
// talks to it.
class SoundServerSettle {
public:
    // The server was asked something just now: a capture or playback stream was
    // closed, or the devices were looked up (the first look-up connects). Any
    // thread.
    static void serverAsked();
    // Returns once the settling time has passed since the last question (at once
    // when there was none). Any thread.
    static void waitUntilSettled();
};

}  // namespace ondrel::platform
