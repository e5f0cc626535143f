#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseState.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError.h"

namespace ondrel::platform::grpc {
struct CallResult;
}

namespace ondrel {

class ConversationTextDelegate;
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;

// The conversation client: runs turns against the assistant service's Converse
// method for one owner and reports what comes back to its delegate. One turn is
// beginConversation, sendAudioFrame per microphone buffer, endAudio; the reply is
// collected whole and handed to playResponse when the stream has ended.
//
// Its operations come from several threads (the owner's, the audio engine's, gRPC's
// and the global queue's). The fields they share are guarded each access on its
// own; no lock is held across a delegate call or a receive. Failures are written
// as one log line each; nothing is reported to the caller.
class API : public std::enable_shared_from_this<API> {
public:
    // Where a turn's calls go. The product's is made from the build settings, the
    // "roots" resource and the Secret Store (see create).
    struct Configuration {
        // A host name without a port for the real service; host:port elsewhere.
        std::string endpoint;
        // PEM text; none when the certificates could not be read, which makes every
        // turn fail as a call that cannot be started does.
        std::optional<std::string> rootCertificates;
        // The access token of every turn; none to read the Secret Store's
        // "auth_token" at the start of each turn.
        std::optional<std::string> accessToken;
    };

    // The endpoint is the build setting ONDREL_ASSISTANT_API_ENDPOINT unless the
    // environment variable ONDREL_ASSISTANT_ENDPOINT names another, and the roots are
    // the resource roots.pem, both read now; a missing or empty roots.pem is logged
    // once per process. The token is the Secret Store's "auth_token" (empty when
    // there is none) as it is when each turn begins, so an object kept for the life
    // of the application follows the hourly refresh and a new sign-in.
    static std::shared_ptr<API> create(std::shared_ptr<ConversationTextDelegate> delegate);
    static std::shared_ptr<API> create(std::shared_ptr<ConversationTextDelegate> delegate,
                                       const Configuration& configuration);

    virtual ~API();
    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // Starts a turn: a new call with the access token in force now and the
    // configuration (volumePercentage is the reply volume, passed on unchanged), and
    // one receive for its first response. Called by the owner before the audio
    // starts; it may wait for the Secret Store.
    virtual void beginConversation(std::int32_t volumePercentage);
    // Sends the first frameLength 16-bit samples of channel 0 as one request. On the
    // audio engine's thread.
    virtual void sendAudioFrame(const std::int16_t* const* channelData, std::ptrdiff_t frameLength);
    // Half-closes the current call and drains the rest of the reply on the global
    // queue. Called by the owner once the audio has stopped.
    virtual void endAudio();
    // One received response, or the error of the first receive. Called only by this
    // object: on a gRPC thread for the first response, on the drain's thread after.
    virtual void handleResponse(
        std::optional<Google_Assistant_Embedded_V1alpha1_ConverseResponse> response,
        std::optional<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError> error);
    // Begins the follow-on turn, through the delegate's startListening, when the
    // last response asked for one. Called by the owner when the reply has played.
    virtual void resumeFollowUp();

    const std::string& endpoint() const { return ASSISTANT_API_ENDPOINT; }

private:
    API(std::shared_ptr<ConversationTextDelegate> delegate, const Configuration& configuration);

    // On a thread of the global queue: receives until the stream ends, then hands
    // over the collected reply.
    void drainResponses();
    // On a gRPC thread, once per call, with its final result.
    static void logFinalStatus(const platform::grpc::CallResult& result);

    const std::string ASSISTANT_API_ENDPOINT;
    const std::optional<std::string> accessToken;
    // Null when the root certificates could not be read.
    std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService> service;
    const std::shared_ptr<ConversationTextDelegate> delegate;

    std::mutex fieldsMutex;  // guards the four fields below, one access at a time
    std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall> currentCall;
    std::optional<Google_Assistant_Embedded_V1alpha1_ConverseState> converseState;
    bool followUp = false;
    std::string buf;
};

}  // namespace ondrel
