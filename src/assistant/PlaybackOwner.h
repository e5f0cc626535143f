#pragma once

namespace ondrel {

// What ReplyPlayback needs of the assistant controller that composes it.
class PlaybackOwner {
public:
    // Switches the controls for reply playback (isShown true) or back (false):
    // each controller has its own set. Main thread, queued in call order after the
    // controller's other control changes.
    virtual void showSpeakerControls(bool isShown) = 0;

    // A reply has played to its end: the controller's API object may start a
    // follow-on turn (its resumeFollowUp). Runs on the playback thread, after the
    // switch back of the controls has been queued.
    virtual void resumeFollowUp() = 0;

protected:
    ~PlaybackOwner() = default;
};

}  // namespace ondrel
