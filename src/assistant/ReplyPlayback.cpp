#include "assistant/ReplyPlayback.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace ondrel {

ReplyPlayback::ReplyPlayback(PlaybackOwner& owner)
    : owner_(owner), controls_(std::make_shared<PlaybackOwner*>(&owner)) {}

ReplyPlayback::~ReplyPlayback() {
    finish();
}

void ReplyPlayback::finish() {
    std::shared_ptr<platform::AudioPlayer> last;
    {
        std::lock_guard lock(mutex_);
        last = std::move(player_);
    }
    if (last) {
        last->setDelegate(nullptr);
        last->stop();  // someone else may still hold it
        // Destroying the player waits for a callback already running on the
        // playback thread, so none can reach this object once it is gone.
        last.reset();
    }
}

void ReplyPlayback::replacePlayer(std::shared_ptr<platform::AudioPlayer> next) {
    std::shared_ptr<platform::AudioPlayer> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(player_, std::move(next));
    }
    // `previous` goes here, outside the lock; when it is the reply whose finish led
    // here (a follow-on turn), the player copes with going from its own callback.
}

void ReplyPlayback::playPrompt() {
    const QUrl url = platform::Bundle::main().urlForResource("begin_prompt", "mp3");
    if (url.isEmpty()) {
        platform::log("Prompt sound error: begin_prompt.mp3 is not in " +
                      platform::Bundle::main().resourceDirectory().toStdString());
        return;
    }
    platform::AudioError error;
    std::shared_ptr<platform::AudioPlayer> prompt =
        platform::AudioPlayer::createWithContentsOfFile(url.toLocalFile().toStdString(), &error);
    if (!prompt) {
        platform::log("Prompt sound error: " + error.description);
        return;
    }
    replacePlayer(prompt);
    prompt->play();
}

void ReplyPlayback::playResponse(const std::string& mp3) {
    platform::AudioError error;
    std::shared_ptr<platform::AudioPlayer> reply = platform::AudioPlayer::createWithData(
        std::span(reinterpret_cast<const std::uint8_t*>(mp3.data()), mp3.size()), &error);
    if (!reply) {
        platform::log("Audio out error " + error.description + ":" + error.localizedDescription);
        speakerIconWithIsShown(false);
        return;
    }
    replacePlayer(reply);
    // The delegate is set before play: a sound shorter than the hand-over would
    // otherwise finish unheard by us.
    reply->setDelegate(this);
    if (!reply->play(&error)) {
        // As a decode error: nothing plays, so no follow-on turn may come of it.
        reply->setDelegate(nullptr);
        platform::log("Audio out error " + error.description + ":" + error.localizedDescription);
        speakerIconWithIsShown(false);
        return;
    }
    speakerIconWithIsShown(true);
}

void ReplyPlayback::audioPlayerDidFinishPlayingSuccessfully(platform::AudioPlayer&, bool) {
    speakerIconWithIsShown(false);
    owner_.resumeFollowUp();
}

void ReplyPlayback::audioPlayerDecodeErrorDidOccurError(platform::AudioPlayer&,
                                                        const platform::AudioError&) {
    speakerIconWithIsShown(false);
}

void ReplyPlayback::stopSpeaking(const std::any&) {
    if (auto current = player()) {
        current->stop();
    }
    speakerIconWithIsShown(false);
}

void ReplyPlayback::speakerIconWithIsShown(bool isShown) {
    platform::Dispatch::mainAsync([controls = std::weak_ptr(controls_), isShown] {
        if (const auto owner = controls.lock()) {
            (*owner)->showSpeakerControls(isShown);
        }
    });
}

bool ReplyPlayback::isPlaying() const {
    auto current = player();
    return current && current->playing();
}

std::shared_ptr<platform::AudioPlayer> ReplyPlayback::player() const {
    std::lock_guard lock(mutex_);
    return player_;
}

}  // namespace ondrel
