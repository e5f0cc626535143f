#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/FakeAssistantHost.h"
#include "assistant/FakeAssistantProvider.h"
#include "assistant/TestResourceFolder.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"
#include "support/gui/RecordingAlertPresenter.h"

namespace ondrel {
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer;
}

namespace ondrel::test {

// What an assistant controller meets, stood in for while this lives: the fake
// assistant service over TLS on loopback (ONDREL_ASSISTANT_ENDPOINT), a resource
// folder that is the build's but for roots.pem, the test CA (ONDREL_RESOURCE_DIR),
// an access token in a fake Secret Store, user defaults in a file of their own,
// alerts recorded instead of shown, the host, and the log. Made and destroyed on
// the main thread of a GUI test program, after its Application.
class AssistantTestBed {
public:
    // The service answers its N-th call as turns[N] says, its calls after the last
    // as the last one says.
    explicit AssistantTestBed(std::vector<FakeAssistantProvider::Options> turns);
    ~AssistantTestBed();
    AssistantTestBed(const AssistantTestBed&) = delete;
    AssistantTestBed& operator=(const AssistantTestBed&) = delete;

    // A turn's options: the reply (the tests' short MP3, 1.5 s), the request text, and the end
    // of the utterance after `endOfUtteranceAfter` audio requests (0: when the
    // client closes its side).
    static FakeAssistantProvider::Options turn(std::size_t endOfUtteranceAfter,
                                               bool followOn = false,
                                               std::string requestText = "what time is it");

    // The report lines of each call the service has had so far, in call order
    // ("config ... state=...", "audio 3200", "end of utterance after N ...",
    // "replied N bytes").
    std::vector<std::vector<std::string>> calls() const;
    std::size_t callCount() const { return calls().size(); }
    // The authorization each call came with.
    std::vector<std::string> authorizations() const;
    // Lines of call `index` that begin with `prefix`.
    std::size_t count(std::size_t index, const std::string& prefix) const;

    // Ends the service and every call still open (a client then sees its call
    // fail), so nothing of a test's turns is left waiting.
    void stopService();

    // Runs the main loop until `done` or the bound (real time: the service, the
    // sound server and the web engine live elsewhere).
    static bool waitFor(const std::function<bool()>& done, int boundMs = 20000);

    LogCapture log;
    FakeSecretStoreScope secrets;
    RecordingAlertPresenterScope alerts;
    FakeAssistantHost host;
    std::string endpoint;

private:
    class Service;

    TestResourceFolder resources_;
    std::shared_ptr<Service> service_;
    std::shared_ptr<Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer> server_;
};

}  // namespace ondrel::test
