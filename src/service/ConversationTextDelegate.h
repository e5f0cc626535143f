#pragma once

#include <string>

namespace ondrel {

// The owner's side of a conversation: what API reports of each turn. Only API
// calls it. Apart from startListening, every call comes on a thread other than
// the main thread; an owner that changes its user interface moves that work to the
// main thread itself.
class ConversationTextDelegate {
public:
    virtual ~ConversationTextDelegate() = default;

    // The recognised request. On the thread of the receive that delivered the
    // response: a gRPC thread or the turn's drain on the global queue.
    virtual void updateRequestText(const std::string& text) = 0;
    // The response text, or "Speaking response...". Same thread as above.
    virtual void updateResponseText(const std::string& text) = 0;
    // The service heard the end of the utterance: the owner stops the audio and
    // calls endAudio. Same thread as above.
    virtual void stopListening() = 0;
    // A follow-on turn is wanted: the owner begins the next turn. On the thread
    // that called resumeFollowUp.
    virtual void startListening() = 0;
    // The whole MP3 reply of the turn, once its stream has ended. On the drain's
    // thread of the global queue.
    virtual void playResponse(const std::string& mp3) = 0;
};

}  // namespace ondrel
