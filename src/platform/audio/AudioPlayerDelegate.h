#pragma once

#include "platform/audio/AudioError.h"

namespace ondrel::platform {

class AudioPlayer;

// Told how a player's playback ended. Both run on the playback thread (never the
// main thread), outside any lock; the delegate may destroy the player from inside.
class AudioPlayerDelegate {
public:
    // The sound played to its end. Not called after stop().
    virtual void audioPlayerDidFinishPlayingSuccessfully(AudioPlayer& player,
                                                         bool successfully) = 0;
    // Decoding failed part-way; playback has stopped and no finish follows.
    virtual void audioPlayerDecodeErrorDidOccurError(AudioPlayer& player,
                                                     const AudioError& error) = 0;

protected:
    ~AudioPlayerDelegate() = default;
};

}  // namespace ondrel::platform
