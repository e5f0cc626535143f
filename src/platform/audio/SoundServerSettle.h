#pragma once

namespace ondrel::platform {

// Qt 6.4 disconnects from PulseAudio at static teardown without holding the lock
// of its PulseAudio thread. When the server is still answering something at that
// moment (the close of a stream a few milliseconds earlier, the sink going idle
// after it), PulseAudio's own checks abort the process. So the audio shutdowns end
// by waiting until the last stream closed has had time to be answered; after
// that, nothing of ours talks to the server.
class SoundServerSettle {
public:
    // A capture or playback stream was closed just now. Any thread.
    static void streamClosed();
    // Returns once the settling time has passed since the last close (at once
    // when it has). Any thread.
    static void waitUntilSettled();
};

}  // namespace ondrel::platform
