#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/CaptureOwner.h"
#include "assistant/PlaybackOwner.h"

namespace ondrel::test {

// Stands in for an API object: keeps the frames it is sent, counts resumeFollowUp
// and, when the last turn asked for one, starts the follow-on turn.
struct RecordingApi {
    std::mutex mutex;
    std::vector<std::vector<std::int16_t>> frames;
    std::vector<const std::int16_t*> frameAddresses;
    std::atomic<int> resumeFollowUpCalls{0};
    std::atomic<bool> followOn{false};
    std::function<void()> startListening;

    void sendAudioFrame(const std::int16_t* const* channelData, std::ptrdiff_t frameLength) {
        std::lock_guard lock(mutex);
        frames.emplace_back(channelData[0], channelData[0] + frameLength);
        frameAddresses.push_back(channelData[0]);
    }
    void resumeFollowUp() {
        ++resumeFollowUpCalls;
        if (followOn && startListening) {
            startListening();
        }
    }
    std::size_t frameCount() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// The controller-specific side of the shared capture and playback, as a test sees
// it: actions are recorded, the api is the stand-in, and every control change is
// written down, in the order the main thread applies it.
struct RecordingOwner : CaptureOwner, PlaybackOwner {
    RecordingApi api;
    std::atomic<int> buttonActions{0};
    std::any lastSender;
    std::mutex mutex;
    std::vector<std::string> controls;  // main thread's order

    void buttonAction(const std::any& sender) override {
        lastSender = sender;
        ++buttonActions;
    }
    void sendAudioFrame(const std::int16_t* const* channelData,
                        std::ptrdiff_t frameLength) override {
        api.sendAudioFrame(channelData, frameLength);
    }
    void showSpeakerControls(bool isShown) override { record(isShown ? "speaking" : "idle"); }
    void resumeFollowUp() override { api.resumeFollowUp(); }

    void record(std::string change) {
        std::lock_guard lock(mutex);
        controls.push_back(std::move(change));
    }
    std::vector<std::string> controlChanges() {
        std::lock_guard lock(mutex);
        return controls;
    }
};

}  // namespace ondrel::test
