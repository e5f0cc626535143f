/*
 * Gives tests a real Converse server whose answers they script. For each call the provider opens a
 * new record, appends requests until receive throws, runs the scripts and closes the session, so a
 * script starts only after the client has closed its sending side. The provider's mutex guards the
 * records, the metadata and the scripts, and is not held while a script runs. A test can therefore
 * swap scripts between calls, or wait for a number of requests while a call is still coming in.
 * The free functions at the end build responses for scripts to send.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/grpc/Metadata.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError.h"
#include "support/TestFiles.h"

namespace ondrel::test {

using Request = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Response = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using Session = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession;

// A Converse server on the skeleton, over TLS on 127.0.0.1, whose every call reads
// the client's requests to the end, records them, and then runs the test's script.
class ConverseTestServer {
public:
    using Script = std::function<void(Session&)>;
    // A script that also sees the requests of its call.
    using RequestScript = std::function<void(Session&, const std::vector<Request>&)>;

    struct Provider final : Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider {
        std::mutex mutex;
        // Notified after each recorded request, not when a call begins.
        std::condition_variable received;
        std::vector<std::vector<Request>> calls;  // the requests of each call
        // Entry i goes with calls[i], as both are appended under one lock.
        std::vector<platform::grpc::Metadata> metadata;
        Script script;
        RequestScript requestScript;

        void converse(Session& session) override {
            // An index and not a reference, because another call may append to `calls` meanwhile
            // and move its elements.
            std::size_t index;
            Script run;
            RequestScript runWithRequests;
            {
                std::lock_guard lock(mutex);
                index = calls.size();
                calls.emplace_back();
                metadata.push_back(session.requestMetadata());
                // Copies taken at the start of the call, so a script set later affects only later
                // calls.
                run = script;
                runWithRequests = requestScript;
            }
            for (;;) {
                try {
                    // Runs without the lock, since it can block until the client sends. The lock
                    // is taken only once there is a request to store; holding it here would block
                    // calls() and the setters.
                    Request request = session.receive();
                    std::lock_guard lock(mutex);
                    calls[index].push_back(std::move(request));
                    received.notify_all();
                } catch (const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError&) {
                    break;
                }
            }
            // With both scripts set, both run on the same session, this one first.
            if (run) {
                run(session);
            }
            if (runWithRequests) {
                std::vector<Request> requests;
                {
                    // The script gets its own copy, so it can run unlocked and may itself call
                    // methods that take the mutex.
                    std::lock_guard lock(mutex);
                    requests = calls[index];
                }
                runWithRequests(session, requests);
            }
            session.close();
        }
    };

    explicit ConverseTestServer(Script script = nullptr) : provider_(std::make_shared<Provider>()) {
        // No lock is needed yet: the server that will call the provider does not exist until the
        // next statement.
        provider_->script = std::move(script);
        server_ = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer::secure(
            "127.0.0.1:0", testCertPath("server.pem"), testCertPath("server.key"), provider_);
        server_->start();
    }

    void setScript(Script script) {
        std::lock_guard lock(provider_->mutex);
        provider_->script = std::move(script);
    }
    void setRequestScript(RequestScript script) {
        std::lock_guard lock(provider_->mutex);
        provider_->requestScript = std::move(script);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    std::vector<std::vector<Request>> calls() {
        std::lock_guard lock(provider_->mutex);
        return provider_->calls;
    }
    // Waits, within the limit, until the calls together have received `count`
    // requests.
    bool waitForRequests(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(provider_->mutex);
        // Returns at once if the count is already reached, and false if the limit passes first.
        // The predicate is checked with the lock held.
        return provider_->received.wait_for(lock, limit, [&] {
            std::size_t total = 0;
            for (const auto& c : provider_->calls) {
                total += c.size();
            }
            // The sum runs over all calls, so two calls with 2 and 1 requests satisfy a count of
            // 3. Requests of earlier calls stay in the total.
            return total >= count;
        });
    }
    std::vector<platform::grpc::Metadata> metadata() {
        std::lock_guard lock(provider_->mutex);
        return provider_->metadata;
    }

private:
    // The server is given this same object, so what the setters store here is what converse reads.
    std::shared_ptr<Provider> provider_;
    std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer> server_;
};

// Responses for scripts.
inline Response resultResponse(const std::string& requestText, const std::string& state = "",
                               int microphoneMode = 0, const std::string& responseText = "") {
    Google_Assistant_Embedded_V1alpha1_ConverseResult result;
    result.setSpokenRequestText(requestText);
    result.setSpokenResponseText(responseText);
    result.setConversationState(state);
    result.setMicrophoneMode(
        Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode(microphoneMode));
    Response response;
    response.setResult(result);
    return response;
}

inline Response audioResponse(const std::string& bytes) {
    Google_Assistant_Embedded_V1alpha1_AudioOut audio;
    audio.setAudioData(bytes);
    Response response;
    response.setAudioOut(audio);
    return response;
}

inline Response eventResponse(Response::EventType event) {
    Response response;
    response.setEventType(event);
    return response;
}

// Carries the error inside an ordinary response message. It leaves the status of the call itself
// alone, which the session sends when it closes.
inline Response errorResponse(int code, const std::string& message) {
    Google_Rpc_Status status;
    status.setCode(code);
    status.setMessage(message);
    Response response;
    response.setError(status);
    return response;
}

}  // namespace ondrel::test
