#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/audio/AudioError.h"
#include "platform/audio/AudioPlayerDelegate.h"

namespace ondrel::platform {

// Plays one MP3 sound, from a file or from data in memory, on the default output
// device. Decoding (libmpg123) runs as the output asks for samples, so playback
// starts as soon as the first frame is decoded. The output (QAudioSink) lives on
// the process's playback thread; every member may be called from any thread.
// Before the application's event loop ends, shutdownPlayback ends them all.
class AudioPlayer {
public:
    // Null, with `error` filled in, when the file cannot be read or the data holds
    // no decodable MP3 frame.
    static std::unique_ptr<AudioPlayer> createWithContentsOfFile(const std::filesystem::path& file,
                                                                 AudioError* error = nullptr);
    static std::unique_ptr<AudioPlayer> createWithData(std::span<const std::uint8_t> data,
                                                       AudioError* error = nullptr);
    // Stops playback. Safe inside a delegate callback.
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Starts or resumes playback; a sound that has played to its end starts
    // again. False when the output cannot be opened or playback has been shut
    // down: the reason goes to `error` when given, else to one log line.
    bool play(AudioError* error = nullptr);
    // Pauses where it is; the delegate hears nothing of it.
    void stop();
    bool playing() const;

    // Not owned; must outlive the player or be cleared first.
    void setDelegate(AudioPlayerDelegate* delegate);

    // Frames handed to the output so far, for measurements.
    std::int64_t framesRendered() const;

    // Ends playback for good, for the application's applicationWillTerminate
    // (before the event loop ends, so that nothing of audio is left for static
    // teardown): every player's output closes without a word to its delegate, and
    // the playback thread ends; it returns once the sound server has had time to
    // answer the closing of every stream (SoundServerSettle). Players live on as
    // objects; play() fails from then on. Main thread, after the engine's
    // shutdown; not from a delegate callback.
    static void shutdownPlayback();

private:
    class Session;

    explicit AudioPlayer(std::shared_ptr<Session> session);
    std::shared_ptr<Session> session_;
};

}  // namespace ondrel::platform
