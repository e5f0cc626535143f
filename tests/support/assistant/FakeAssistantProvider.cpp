/*
 * Serves one Converse call from start to end on the calling thread: it reads requests until
 * receive() throws, then streams the reply and closes the session. Requests are turned into report
 * lines as they arrive, and the audio ones are counted to decide whether the utterance ends early.
 * The options are fixed at construction, so calls share only the call counter, the reporter and
 * the completion hook.
 */
#include "assistant/FakeAssistantProvider.h"

#include <sstream>

#include "platform/protobuf/TextFormatter.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError.h"

namespace ondrel::test {

using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using Result = Google_Assistant_Embedded_V1alpha1_ConverseResult;

namespace {

// Values are read even from parts that are unset, so the set/unset words are what tell a missing
// part from one holding the same values.
std::string describeConfig(const Google_Assistant_Embedded_V1alpha1_ConverseConfig& config) {
    std::ostringstream out;
    out << "config audio_in_config=" << (config.hasAudioInConfig() ? "set" : "unset")
        << " in_encoding=" << config.audioInConfig().encoding().rawValue()
        << " in_rate=" << config.audioInConfig().sampleRateHertz()
        << " audio_out_config=" << (config.hasAudioOutConfig() ? "set" : "unset")
        << " out_encoding=" << config.audioOutConfig().encoding().rawValue()
        << " out_rate=" << config.audioOutConfig().sampleRateHertz()
        << " volume=" << config.audioOutConfig().volumePercentage()
        << " converse_state=" << (config.hasConverseState() ? "set" : "unset") << " state="
        << platform::protobuf::TextFormatter::quoted(config.converseState().conversationState());
    return out.str();
}

}  // namespace

FakeAssistantProvider::FakeAssistantProvider(Options options, Reporter reporter)
    : options_(std::move(options)), reporter_(std::move(reporter)) {}

void FakeAssistantProvider::converse(
    Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession& session) {
    // The atomic increment gives overlapping calls different numbers; the first call gets 1 and so
    // ends with "fake-state-1".
    const int call = ++calls_;
    Result recognised;
    recognised.setSpokenRequestText(options_.requestText);
    Response recognisedText;
    recognisedText.setResult(recognised);
    Response endOfUtterance;
    endOfUtterance.setEventType(Response::EventType::endOfUtterance);

    std::size_t frames = 0;
    bool heard = false;
    for (;;) {
        Google_Assistant_Embedded_V1alpha1_ConverseRequest request;
        try {
            // This throw is the loop's only normal way out, so no reply audio is sent while
            // requests can still be read.
            request = session.receive();
        } catch (const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError&) {
            break;
        }
        if (request.hasConfig()) {
            reporter_(describeConfig(request.config()));
        } else if (request.hasAudioIn()) {
            reporter_("audio " + std::to_string(request.audioIn().size()));
            // Counting starts at 1, so a setting of 0 never matches. With 3, the third audio
            // request triggers the early end and the fourth is merely reported.
            if (++frames == options_.endOfUtteranceAfter) {
                session.send(endOfUtterance);
                session.send(recognisedText);
                heard = true;
                reporter_("end of utterance after " + std::to_string(frames) + " audio requests");
            }
        } else {
            reporter_("empty request");
        }
    }

    // Also reached when too few audio requests came, say 2 with a setting of 5, so each call that
    // gets here sends both messages once.
    if (!heard) {
        session.send(recognisedText);
        session.send(endOfUtterance);
    }

    // chunkSize must be above 0 for the loop to advance. 4000 bytes at 1600 go out as 1600, 1600
    // and 800; an empty MP3 sends no audio.
    for (std::size_t at = 0; at < options_.mp3.size(); at += options_.chunkSize) {
        Google_Assistant_Embedded_V1alpha1_AudioOut audio;
        audio.setAudioData(options_.mp3.substr(at, options_.chunkSize));
        Response chunk;
        chunk.setAudioOut(audio);
        session.send(chunk);
    }

    Result final;
    final.setConversationState("fake-state-" + std::to_string(call));
    final.setMicrophoneMode(options_.followOn ? Result::MicrophoneMode::dialogFollowOn
                                              : Result::MicrophoneMode::closeMicrophone);
    Response last;
    last.setResult(final);
    session.send(last);
    // Runs before the "replied" line and before close(), while the session is still open on this
    // side.
    if (onLastMessageSent) {
        onLastMessageSent();
    }
    reporter_("replied " + std::to_string(options_.mp3.size()) + " bytes");
    session.close();
}

}  // namespace ondrel::test
