/*
 * Drives a turn over one stream: a configuration request first, audio requests after it, then
 * receives until the stream ends. beginConversation stores the call that sendAudioFrame and
 * endAudio later pick up, so it has to come before them. The first receive and the drain both feed
 * handleResponse, which collects reply audio and keeps the conversation state and the follow-on
 * flag. That state outlives the turn, and the next beginConversation sends it back. Shared fields
 * are copied or swapped under the mutex and then used without it.
 */
#include "service/API.h"

#include <QFile>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <exception>

#include "OndrelSettings.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/grpc/CallResult.h"
#include "platform/grpc/Error.h"
#include "platform/protobuf/Message.h"
#include "service/Constants.h"
#include "service/ConversationTextDelegate.h"
#include "service/ErrorText.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService.h"

namespace ondrel {

using platform::log;
using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using ClientError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError;
using ConverseCall = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseCall;
using Service = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantService;

namespace {

constexpr char kEndpointOverride[] = "ONDREL_ASSISTANT_ENDPOINT";

// With the prefix "close catch " and an end of stream this gives "close catch endOfStream:The
// stream has no further message."
std::string errorLine(const char* prefix, const std::exception& e) {
    return prefix + errorTextualForm(e) + ":" + errorDescription(e);
}

// A missing root certificate file stays missing for every object the owners make
// (the window makes one per turn), so saying it once is enough.
void logMissingRootsOnce(const std::string& line) {
    // exchange returns the earlier value, so when several threads arrive together exactly one sees
    // false and writes the line. Both kinds of root failure share the flag, so the first one
    // reported silences the other.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
        log(line);
    }
}

// The PEM text of the "roots" resource, or none (logged) when it is missing,
// unreadable or empty.
std::optional<std::string> readRootCertificates() {
    const QUrl url = platform::Bundle::main().urlForResource("roots", "pem");
    // An invalid URL has no path to show, so the log line gets the place where the file was
    // expected.
    const QString where = url.isValid()
                              ? url.toLocalFile()
                              : platform::Bundle::main().resourceDirectory() + "/roots.pem";
    QFile file(url.toLocalFile());
    if (!url.isValid() || !file.open(QIODevice::ReadOnly)) {
        logMissingRootsOnce("Cannot read the root certificates " + where.toStdString() +
                            ": no turn can reach the assistant service");
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    // Trimming serves the test alone: a file of nothing but whitespace counts as empty, while a
    // usable one is returned with its text unchanged.
    if (text.trimmed().isEmpty()) {
        logMissingRootsOnce("The root certificates " + where.toStdString() +
                            " are empty: no turn can reach the assistant service");
        return std::nullopt;
    }
    return text.toStdString();
}

// Without a stored token the result is an empty string rather than a failure, so the turn still
// starts and its header is "Bearer " with nothing after it.
std::string storedAccessToken() {
    const auto token = platform::SecretStore::current()->get(Constants::authTokenKey);
    return token ? token->toStdString() : std::string();
}

}  // namespace

std::shared_ptr<API> API::create(std::shared_ptr<ConversationTextDelegate> delegate) {
    Configuration configuration;
    const char* override = std::getenv(kEndpointOverride);
    // getenv gives null for an unset variable and "" for one set to nothing. Both fall back to the
    // build setting, and the null test has to come first.
    configuration.endpoint =
        override && *override ? override : ondrel::settings::kAssistantApiEndpoint;
    configuration.rootCertificates = readRootCertificates();
    return create(std::move(delegate), configuration);
}

std::shared_ptr<API> API::create(std::shared_ptr<ConversationTextDelegate> delegate,
                                 const Configuration& configuration) {
    // std::make_shared cannot reach the private constructor. The object must be owned by a
    // shared_ptr, because beginConversation and endAudio call shared_from_this.
    return std::shared_ptr<API>(new API(std::move(delegate), configuration));
}

API::API(std::shared_ptr<ConversationTextDelegate> delegate, const Configuration& configuration)
    : ASSISTANT_API_ENDPOINT(configuration.endpoint),
      accessToken(configuration.accessToken),
      delegate(std::move(delegate)) {
    // Without certificates the service stays null and construction still succeeds.
    // beginConversation turns the null into an exception inside its own try block, so the failure
    // shows up as a log line for each turn.
    if (configuration.rootCertificates) {
        service =
            Service::secure(ASSISTANT_API_ENDPOINT, configuration.rootCertificates, std::nullopt);
    }
}

API::~API() = default;

// If the service is null or the call cannot be started, the exception is logged before currentCall
// is touched, so that field keeps its earlier value.
void API::beginConversation(std::int32_t volumePercentage) {
    Request request;
    Google_Assistant_Embedded_V1alpha1_ConverseConfig config;

    Google_Assistant_Embedded_V1alpha1_AudioInConfig audioIn;
    audioIn.setEncoding(Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding::linear16);
    audioIn.setSampleRateHertz(static_cast<std::int32_t>(Constants::serviceSampleRate));
    config.setAudioInConfig(audioIn);

    std::optional<Google_Assistant_Embedded_V1alpha1_ConverseState> state;
    {
        // Copied under the lock because handleResponse may replace the state on another thread,
        // for example while an earlier turn is still being drained.
        std::lock_guard lock(fieldsMutex);
        state = converseState;
    }
    // Always set, so even the first turn carries a (empty) conversation state.
    config.setConverseState(state.value_or(Google_Assistant_Embedded_V1alpha1_ConverseState()));
    request.setConfig(config);

    log("audio request...." + platform::protobuf::debugDescription(request));
    log("request config is .." + std::to_string(config.converseState().conversationState().size()) +
        " bytes");

    Google_Assistant_Embedded_V1alpha1_AudioOutConfig audioOut;
    audioOut.setEncoding(Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding::mp3);
    audioOut.setSampleRateHertz(static_cast<std::int32_t>(Constants::serviceSampleRate));
    audioOut.setVolumePercentage(volumePercentage);
    config.setAudioOutConfig(audioOut);
    // The request was given its configuration before the output settings existed, so it is handed
    // over again with them. The request logged above therefore shows only the input settings and
    // the state.
    request.setConfig(config);

    try {
        if (!service) {
            throw platform::grpc::Error("no root certificates to trust the assistant service with");
        }
        // Set on every turn and before the call starts, so a refreshed token takes effect with the
        // next turn. A token from the configuration wins, even an empty one; the Secret Store is
        // read only when there is none.
        service->setMetadata(platform::grpc::Metadata::fromMap(
            {{"authorization", "Bearer " + (accessToken ? *accessToken : storedAccessToken())}}));
        auto call = service->startConverse(&API::logFinalStatus);
        // The configuration is queued before the call becomes the current one: a
        // frame that the tap sends meanwhile goes to the previous call rather than
        // ahead of this call's configuration, which the service would refuse.
        std::exception_ptr sendFailure;
        try {
            call->sendRequest(request, [](const std::exception& e) {
                log("Initial send error: " + errorTextualForm(e));
            });
        } catch (...) {
            // Held back so that the new call still becomes the current one. endAudio then closes
            // and drains this call rather than the previous one. The exception is rethrown after
            // that, which skips the first receive.
            sendFailure = std::current_exception();
        }
        {
            std::lock_guard lock(fieldsMutex);
            currentCall = call;
        }
        if (sendFailure) {
            std::rethrow_exception(sendFailure);
        }
        // The captured shared_ptr keeps this object alive until the completion has run, even if
        // the owner lets go first. Only one receive is requested here; drainResponses makes the
        // others.
        call->receiveResponse([self = shared_from_this()](std::optional<Response> response,
                                                          std::optional<ClientError> error) {
            self->handleResponse(std::move(response), std::move(error));
        });
    } catch (const std::exception& e) {
        log(errorLine("Initial catch: ", e));
    }
}

void API::sendAudioFrame(const std::int16_t* const* channelData, std::ptrdiff_t frameLength) {
    Request request;
    log("request......." + platform::protobuf::debugDescription(request));
    log("request  __________" + platform::protobuf::textFormat(request));

    std::string samples;
    // The length is in samples and the string in bytes: 1600 samples become 3200 bytes, in the
    // machine's own byte order. Null pointers or a length of zero or less leave the string empty,
    // and the request is still sent if there is a call.
    if (channelData != nullptr && channelData[0] != nullptr && frameLength > 0) {
        samples.assign(reinterpret_cast<const char*>(channelData[0]),
                       static_cast<std::size_t>(frameLength) * sizeof(std::int16_t));
    }
    request.setAudioIn(std::move(samples));

    std::shared_ptr<ConverseCall> call;
    {
        // The copied pointer keeps the call alive through the send even if a new turn replaces
        // currentCall meanwhile, and the lock need not be held while sending.
        std::lock_guard lock(fieldsMutex);
        call = currentCall;
    }
    if (!call) {
        return;
    }
    try {
        call->sendRequest(request, [](const std::exception& e) {
            log("Frame send error: " + errorDescription(e));
        });
    } catch (const std::exception& e) {
        log(errorLine("Frame catch: ", e));
    }
}

void API::endAudio() {
    std::shared_ptr<ConverseCall> call;
    {
        std::lock_guard lock(fieldsMutex);
        call = currentCall;
    }
    if (call) {
        // A refused close returns without queuing a drain. Since a second close of the same call
        // throws, calling endAudio twice in one turn does not start two drains for it.
        try {
            call->closeSending([] { log("Closed send"); });
        } catch (const std::exception& e) {
            log(errorLine("Close catch: ", e));
            return;
        }
    }
    // Draining blocks until the stream ends, so it is moved off the caller's thread. It is queued
    // even without a call; drainResponses then receives nothing and only hands over audio that is
    // already in the buffer.
    platform::Dispatch::globalAsync([self = shared_from_this()] { self->drainResponses(); });
}

void API::drainResponses() {
    bool haveCall = false;
    {
        std::lock_guard lock(fieldsMutex);
        // Testing once is enough for the whole loop: currentCall is replaced by later turns but
        // never set back to null, so the pointer read in each pass is valid.
        haveCall = currentCall != nullptr;
    }
    if (haveCall) {
        for (;;) {
            // Read afresh each pass: a turn begun meanwhile is drained from here on.
            std::shared_ptr<ConverseCall> call;
            {
                std::lock_guard lock(fieldsMutex);
                call = currentCall;
            }
            // An exception is the only way out of the loop. The normal end arrives as endOfStream,
            // and an unreadable message or an exception from a delegate call ends it the same way.
            // Audio collected until then is still played.
            try {
                Response response = call->receiveResponseBlocking();
                handleResponse(std::move(response), std::nullopt);
            } catch (const std::exception& e) {
                log(errorLine("close catch ", e));
                break;
            }
        }
    }
    // Taken and emptied in one step, so audio that another drain appends meanwhile
    // goes with the next hand-over instead of being wiped.
    std::string reply;
    {
        std::lock_guard lock(fieldsMutex);
        reply.swap(buf);
    }
    // A turn that brought no audio makes no playResponse call. The delegate runs after the lock is
    // released, so it may call back into this object without deadlock.
    if (!reply.empty()) {
        delegate->playResponse(reply);
    }
}

void API::handleResponse(std::optional<Response> response, std::optional<ClientError> error) {
    // A failed receive clears the flag, so resumeFollowUp does not begin another turn after it.
    // The conversation state is left as it was.
    if (!response) {
        std::lock_guard lock(fieldsMutex);
        followUp = false;
    } else {
        // Read through the oneof: a response of another case reads as defaults, so
        // every response rewrites followUp and the conversation state.
        const auto& result = response->result();
        const auto& audio = response->audioOut();
        const auto event = response->eventType();

        Google_Assistant_Embedded_V1alpha1_ConverseState state;
        state.setConversationState(result.conversationState());
        {
            std::lock_guard lock(fieldsMutex);
            followUp =
                result.microphoneMode() ==
                Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode::dialogFollowOn;
            converseState = std::move(state);
        }
        // An empty text is skipped, so a response that carries only audio does not wipe the
        // request already shown. The response text is reported each time, with the placeholder
        // standing in for an empty one.
        if (!result.spokenRequestText().empty()) {
            delegate->updateRequestText(result.spokenRequestText());
        }
        delegate->updateResponseText(result.spokenResponseText().empty()
                                         ? std::string("Speaking response...")
                                         : result.spokenResponseText());
        if (!audio.audioData().empty()) {
            std::lock_guard lock(fieldsMutex);
            // Pieces are joined in the order they are handled: chunks of 400 and 300 bytes become
            // one reply of 700 once the drain swaps the buffer out.
            buf += audio.audioData();
        }
        if (event == Response::EventType::endOfUtterance) {
            delegate->stopListening();
        }
    }
    if (error) {
        log("Initial receive error: " + errorTextualForm(*error));
    }
}

void API::resumeFollowUp() {
    bool wanted = false;
    {
        // Cleared before startListening rather than after: the turn it begins may
        // already have asked for its own follow-on by the time it returns.
        std::lock_guard lock(fieldsMutex);
        // Reading and clearing under one lock uses the request up: a second call does nothing
        // until another response sets the flag again.
        wanted = followUp;
        followUp = false;
    }
    if (wanted) {
        delegate->startListening();
    }
}

// Static, so the callback given to startConverse holds no reference to the object and can run
// after it is gone.
void API::logFinalStatus(const platform::grpc::CallResult& result) {
    const std::string description = result.description();
    log("Result code " + std::to_string(result.statusCode));
    log("Result description " + description);
    log("Metadata " +
        (result.initialMetadata ? result.initialMetadata->description() : std::string("none")));
    log("Status message " + result.statusMessage.value_or("Error"));
    log("Obj description " + description);
    log("result " + description);
}

}  // namespace ondrel
