#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider.h"

namespace ondrel::test {

// Answers a Converse call the way the assistant service does: a result with the
// recognised text and END_OF_UTTERANCE, then, once the client has closed its side,
// the reply MP3 in chunks and a final result with the conversation state
// ("fake-state-N" for the N-th call it serves) and the microphone mode
// (DIALOG_FOLLOW_ON when asked for).
//
// By default the first two go out only after the client has closed its side. With
// endOfUtteranceAfter N they go out as soon as the N-th audio request has come,
// while the client still streams, as the real service sends them:
// END_OF_UTTERANCE first, then the recognised text.
//
// It reports one line per request it received, one when it has sent
// END_OF_UTTERANCE early, and one when it has sent its last message.
class FakeAssistantProvider final
    : public Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider {
public:
    struct Options {
        std::string mp3;
        std::string requestText = "what time is it";
        bool followOn = false;
        std::size_t chunkSize = 1600;
        // 0: after the client has closed its side.
        std::size_t endOfUtteranceAfter = 0;
    };
    // Gets each report line; runs on the thread serving the call.
    using Reporter = std::function<void(const std::string& line)>;

    FakeAssistantProvider(Options options, Reporter reporter);

    void converse(
        Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession& session) override;

    // Called on the serving thread right after the last message was handed to gRPC.
    std::function<void()> onLastMessageSent;

private:
    const Options options_;
    const Reporter reporter_;
    std::atomic<int> calls_{0};
};

}  // namespace ondrel::test
