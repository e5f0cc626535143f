#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "assistant/PlaybackOwner.h"
#include "platform/audio/AudioPlayer.h"

namespace ondrel {

// The sound side that both assistant controllers share: the prompt when listening
// starts, the spoken reply of a turn, and what follows its end. One player at a
// time, `player`: the prompt player from the start of listening until a reply
// arrives, then the reply player, kept after it has finished. Only reply players
// report to this object.
//
// Threads: playPrompt on the thread that starts listening (main, or the playback
// thread for a follow-on turn); playResponse on the API's drain thread; the player
// callbacks on the playback thread; stopSpeaking, construction and destruction on
// the main thread. `player` is guarded by a mutex held only around each access,
// never while a player is made, started, stopped or destroyed. Control switches
// queued to the main thread are dropped once this object has gone.
class ReplyPlayback final : public platform::AudioPlayerDelegate {
public:
    explicit ReplyPlayback(PlaybackOwner& owner);
    ~ReplyPlayback();
    ReplyPlayback(const ReplyPlayback&) = delete;
    ReplyPlayback& operator=(const ReplyPlayback&) = delete;

    // Plays the resource "begin_prompt" of type "mp3" in place of the current
    // player. A missing or unplayable prompt is logged; listening goes on.
    void playPrompt();

    // Plays a reply's MP3 data and switches the controls for it. Data that does not
    // open, or a player that does not start, logs one "Audio out error " line and
    // switches them back; no follow-on turn comes of it.
    void playResponse(const std::string& mp3);

    // Playback thread. Switches the controls back, then lets the owner resume a
    // follow-on turn.
    void audioPlayerDidFinishPlayingSuccessfully(platform::AudioPlayer& player,
                                                 bool successfully) override;
    // Playback thread. Switches the controls back; no follow-on turn.
    void audioPlayerDecodeErrorDidOccurError(platform::AudioPlayer& player,
                                             const platform::AudioError& error) override;

    // Stops whatever plays (prompt or reply) and switches the controls back; a
    // stopped reply never leads to a follow-on turn.
    void stopSpeaking(const std::any& sender);

    // Queues the owner's control switch to the main thread, where it runs only if
    // this object is still there. Any thread.
    void speakerIconWithIsShown(bool isShown);

    // At quit: stops whatever plays and lets go of it; nothing of it reaches this
    // object afterwards. Main thread, before the playback thread ends.
    void finish();

    // A player is there and playing; the microphone button does nothing then.
    bool isPlaying() const;
    std::shared_ptr<platform::AudioPlayer> player() const;

private:
    // Puts `next` in `player`; the earlier player is destroyed after the lock.
    void replacePlayer(std::shared_ptr<platform::AudioPlayer> next);

    PlaybackOwner& owner_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::AudioPlayer> player_;
    // What queued control switches hold of this object: it goes with this, on the
    // main thread, where they run.
    std::shared_ptr<PlaybackOwner*> controls_;
};

}  // namespace ondrel
