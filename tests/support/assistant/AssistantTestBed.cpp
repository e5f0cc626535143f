/*
 * Runs the fake assistant behind a real TLS server inside the test process and points the process
 * at it through the environment, the secrets and the standard settings. Each call reaches
 * Service::converse(), which picks the turn and files the reported lines under the call's index.
 * The tests read copies of those records, usually while waitFor() runs the main loop. The
 * environment and the settings are process-wide, so two beds must not overlap.
 */
#include "assistant/AssistantTestBed.h"

#include "platform/UserDefaults.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "support/MainLoop.h"
#include "support/TestFiles.h"

namespace ondrel::test {

// Hands each call to the fake provider of its turn and keeps what it reports.
class AssistantTestBed::Service final
    : public Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantProvider {
public:
    // At least one turn is needed, because converse() falls back on the last one.
    explicit Service(const std::vector<FakeAssistantProvider::Options>& turns) {
        for (const auto& options : turns) {
            turns_.push_back(std::make_shared<FakeAssistantProvider>(
                options, [this](const std::string& line) { report(line); }));
        }
    }

    void converse(
        Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantConverseSession& session) override {
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            // The index is the number of calls before this one. Both lists grow under one lock, so
            // the same index finds a call's lines and its authorization.
            index = lines_.size();
            lines_.emplace_back();
            authorizations_.push_back(
                session.requestMetadata().value("authorization").value_or("(none)"));
        }
        // The provider's lines come on this thread; they belong to this call.
        current_ = index;
        // Calls beyond the list repeat the last turn: with two turns, calls 0, 1 and 2 get turns
        // 0, 1 and 1. The lock is released by now, as report() takes the same mutex and would
        // deadlock.
        turns_[std::min(index, turns_.size() - 1)]->converse(session);
    }

    std::vector<std::vector<std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> authorizations() const {
        std::lock_guard lock(mutex_);
        return authorizations_;
    }

private:
    void report(const std::string& line) {
        std::lock_guard lock(mutex_);
        // Looked up by index each time, because a new call may make lines_ move its elements.
        lines_[current_].push_back(line);
    }

    std::vector<std::shared_ptr<FakeAssistantProvider>> turns_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> lines_;
    std::vector<std::string> authorizations_;
    // One value per thread, so calls running at the same time on different threads keep their
    // lines apart.
    static thread_local std::size_t current_;
};

thread_local std::size_t AssistantTestBed::Service::current_ = 0;

AssistantTestBed::AssistantTestBed(std::vector<FakeAssistantProvider::Options> turns)
    : service_(std::make_shared<Service>(turns)) {
    server_ = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer::secure(
        "127.0.0.1:0", testCertPath("server.pem"), testCertPath("server.key"), service_);
    server_->start();
    // The port was left to the system, so it is asked for after the start.
    endpoint = "127.0.0.1:" + std::to_string(server_->port());
    qputenv("ONDREL_ASSISTANT_ENDPOINT", QByteArray::fromStdString(endpoint));

    secrets->set(QStringLiteral("auth_token"), QStringLiteral("test-token"));
    platform::UserDefaults::setStandard(
        std::make_shared<platform::UserDefaults>(resources_.filePath("ondrel.ini")));
    // Set after the swap above, so the flag goes into the bed's own settings.
    platform::UserDefaults::standard().setBool(QStringLiteral("logged_in"), true);
}

void AssistantTestBed::stopService() {
    // service_ stays, so calls() and authorizations() still answer afterwards.
    server_.reset();
}

AssistantTestBed::~AssistantTestBed() {
    // Takes back the process-wide changes, so a later test does not find this bed's settings or
    // endpoint.
    platform::UserDefaults::setStandard(nullptr);
    qunsetenv("ONDREL_ASSISTANT_ENDPOINT");
}

FakeAssistantProvider::Options AssistantTestBed::turn(std::size_t endOfUtteranceAfter,
                                                      bool followOn, std::string requestText) {
    FakeAssistantProvider::Options options;
    // Throws when the reply file cannot be read, before any server is involved.
    options.mp3 = readFile(ONDREL_SHORT_REPLY_MP3);
    options.requestText = std::move(requestText);
    options.followOn = followOn;
    options.endOfUtteranceAfter = endOfUtteranceAfter;
    return options;
}

std::vector<std::vector<std::string>> AssistantTestBed::calls() const {
    return service_->lines();
}

std::vector<std::string> AssistantTestBed::authorizations() const {
    return service_->authorizations();
}

std::size_t AssistantTestBed::count(std::size_t index, const std::string& prefix) const {
    const auto all = calls();
    // A call that has not come yet counts as 0, so a waitFor() condition can ask about it early.
    if (index >= all.size()) {
        return 0;
    }
    std::size_t n = 0;
    for (const auto& line : all[index]) {
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

bool AssistantTestBed::waitFor(const std::function<bool()>& done, int boundMs) {
    return runMainLoopUntil(done, boundMs);
}

}  // namespace ondrel::test
