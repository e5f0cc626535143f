// Runs conversation turns through API as an assistant controller would, printing
// one line per delegate call.
//
//   turn-runner --endpoint HOST:PORT --roots FILE --token TOKEN --audio FILE
//               [--fast] [--turns N] [--reply-out FILE]
//
// The audio is raw s16le, 16 kHz, mono, sent in frames of 1600 samples, one every
// 100 ms (all at once with --fast). The delegate's stopListening stops the audio
// and calls endAudio; when the file runs out first, the runner calls endAudio
// itself. After each playResponse the runner calls resumeFollowUp, so a follow-on
// turn starts through startListening, until N turns (default 1) have run or no
// follow-on was asked. Exits 0 once its turns have ended, 1 when a turn gives no
// reply within a minute.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "service/API.h"
#include "service/ConversationTextDelegate.h"
#include "support/TestFiles.h"

namespace {

using ondrel::platform::log;

struct Settings {
    ondrel::API::Configuration configuration;
    std::vector<std::int16_t> audio;
    bool fast = false;
    int turns = 1;
    std::string replyOut;
};

class Runner final : public ondrel::ConversationTextDelegate,
                     public std::enable_shared_from_this<Runner> {
public:
    explicit Runner(Settings settings) : settings_(std::move(settings)) {}

    ~Runner() override { joinSender(); }

    void setApi(std::shared_ptr<ondrel::API> api) { api_ = std::move(api); }

    // Begins a turn the way a controller's startListening does: the call first,
    // then the audio.
    void beginTurn() {
        joinSender();
        ++turnsRun_;
        audioRunning_ = true;
        api_->beginConversation(100);
        sender_ = std::thread([this] { sendAudio(); });
    }

    // Waits for this turn's playResponse; false after a minute without one.
    bool waitForReply() {
        std::unique_lock lock(mutex_);
        const bool got =
            replied_.wait_for(lock, std::chrono::minutes(1), [this] { return replyReady_; });
        replyReady_ = false;
        return got;
    }

    // Whether startListening began another turn during the last resumeFollowUp.
    bool takeFollowOn() { return followOnBegun_.exchange(false); }

    void updateRequestText(const std::string& text) override { log("updateRequestText " + text); }
    void updateResponseText(const std::string& text) override { log("updateResponseText " + text); }

    void stopListening() override {
        log("stopListening");
        endAudioOnce();
    }

    void startListening() override {
        log("startListening");
        if (turnsRun_ < settings_.turns) {
            followOnBegun_ = true;
            beginTurn();
        }
    }

    void playResponse(const std::string& mp3) override {
        log("playResponse " + std::to_string(mp3.size()));
        if (!settings_.replyOut.empty()) {
            std::ofstream(settings_.replyOut, std::ios::binary | std::ios::trunc) << mp3;
        }
        {
            std::lock_guard lock(mutex_);
            replyReady_ = true;
        }
        replied_.notify_all();
    }

private:
    void sendAudio() {
        constexpr std::size_t kFrame = 1600;
        auto next = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < settings_.audio.size(); at += kFrame) {
            const std::int16_t* channels[1] = {settings_.audio.data() + at};
            const auto length =
                static_cast<std::ptrdiff_t>(std::min(kFrame, settings_.audio.size() - at));
            {
                std::lock_guard lock(audioMutex_);
                if (!audioRunning_) {
                    break;
                }
                api_->sendAudioFrame(channels, length);
            }
            if (!settings_.fast) {
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        }
        endAudioOnce();
    }

    // The audio of a turn ends once, by stopListening or by the end of the file.
    // Like a controller that stops its engine before it ends the audio, this waits
    // for a frame being sent, so no frame follows the half-close.
    void endAudioOnce() {
        std::lock_guard lock(audioMutex_);
        if (audioRunning_.exchange(false)) {
            api_->endAudio();
        }
    }

    void joinSender() {
        if (sender_.joinable() && sender_.get_id() != std::this_thread::get_id()) {
            sender_.join();
        }
    }

    const Settings settings_;
    std::shared_ptr<ondrel::API> api_;
    std::thread sender_;
    std::mutex audioMutex_;  // held around each frame sent and around ending the audio
    std::atomic<bool> audioRunning_{false};
    std::atomic<int> turnsRun_{0};
    std::atomic<bool> followOnBegun_{false};
    std::mutex mutex_;
    std::condition_variable replied_;
    bool replyReady_ = false;
};

int usage(const std::string& problem) {
    std::cerr << "turn-runner: " << problem << "\n"
              << "usage: turn-runner --endpoint HOST:PORT --roots FILE --token TOKEN --audio FILE "
                 "[--fast] [--turns N] [--reply-out FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::string rootsFile, audioFile;
    bool haveToken = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--fast") {
            settings.fast = true;
        } else if (!hasValue) {
            return usage(arg + " needs a value");
        } else if (arg == "--endpoint") {
            settings.configuration.endpoint = argv[++i];
        } else if (arg == "--roots") {
            rootsFile = argv[++i];
        } else if (arg == "--token") {
            settings.configuration.accessToken = argv[++i];
            haveToken = true;
        } else if (arg == "--audio") {
            audioFile = argv[++i];
        } else if (arg == "--turns") {
            settings.turns = std::atoi(argv[++i]);
        } else if (arg == "--reply-out") {
            settings.replyOut = argv[++i];
        } else {
            return usage("unknown argument " + arg);
        }
    }
    if (settings.configuration.endpoint.empty() || rootsFile.empty() || !haveToken ||
        audioFile.empty()) {
        return usage("--endpoint, --roots, --token and --audio are required");
    }
    if (settings.turns < 1) {
        return usage("--turns must be at least 1");
    }
    try {
        settings.configuration.rootCertificates = ondrel::test::readFile(rootsFile);
        const std::string raw = ondrel::test::readFile(audioFile);
        settings.audio.resize(raw.size() / sizeof(std::int16_t));
        std::memcpy(settings.audio.data(), raw.data(),
                    settings.audio.size() * sizeof(std::int16_t));
    } catch (const std::exception& e) {
        std::cerr << "turn-runner: " << e.what() << "\n";
        return 1;
    }

    auto runner = std::make_shared<Runner>(settings);
    auto api = ondrel::API::create(runner, settings.configuration);
    runner->setApi(api);
    runner->beginTurn();
    for (;;) {
        if (!runner->waitForReply()) {
            std::cerr << "turn-runner: no reply within a minute\n";
            return 1;
        }
        api->resumeFollowUp();
        if (!runner->takeFollowOn()) {
            break;
        }
    }
    // The runner and the API hold each other, as an owner and its API do; the
    // process ends here, so the cycle is left as it is.
    std::quick_exit(0);
}
