// A Converse service for tests, on the server skeleton, over TLS on 127.0.0.1.
//
//   fake-assistant --port N --cert FILE --key FILE [--mp3 FILE] [--text TEXT]
//                  [--follow-on] [--end-of-utterance-after N]
//
// Each call gets the recognised text (--text) and END_OF_UTTERANCE, then the MP3
// reply (--mp3) and a final result asking for a follow-on turn when --follow-on is
// given. By default the recognised text and END_OF_UTTERANCE go out once the client
// has closed its side; with --end-of-utterance-after N, END_OF_UTTERANCE and then
// the text go out as soon as the N-th audio request has come, while the client
// still streams, as the real service does.
//
// Prints "port N" once it listens (the port picked when N is 0), then one line per
// request it receives ("config ...", "audio BYTES"), "end of utterance after N
// audio requests" when it ends the utterance early, and "replied BYTES bytes" when
// a call's last message is out. Runs until it is sent SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "assistant/FakeAssistantProvider.h"
#include "platform/Log.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "support/TestFiles.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "fake-assistant: " << problem << "\n"
              << "usage: fake-assistant --port N --cert FILE --key FILE [--mp3 FILE] [--text TEXT] "
                 "[--follow-on] [--end-of-utterance-after N]\n"
                 "  --end-of-utterance-after N  send END_OF_UTTERANCE and the recognised text\n"
                 "                              after N audio requests, while the audio still\n"
                 "                              streams (default: after the client closes)\n";
    return 2;
}

// A whole number of at least 1, digits only.
std::optional<std::size_t> count(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t n = std::stoul(text);
    return n > 0 ? std::optional<std::size_t>(n) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::string port, cert, key, mp3File;
    ondrel::test::FakeAssistantProvider::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        try {
            if (arg == "--port") {
                port = value();
            } else if (arg == "--cert") {
                cert = value();
            } else if (arg == "--key") {
                key = value();
            } else if (arg == "--mp3") {
                mp3File = value();
            } else if (arg == "--text") {
                options.requestText = value();
            } else if (arg == "--follow-on") {
                options.followOn = true;
            } else if (arg == "--end-of-utterance-after") {
                const auto frames = count(value());
                if (!frames) {
                    return usage("--end-of-utterance-after needs a count of at least 1");
                }
                options.endOfUtteranceAfter = *frames;
            } else {
                return usage("unknown argument " + arg);
            }
        } catch (const std::invalid_argument& e) {
            return usage(e.what());
        }
    }
    if (port.empty() || cert.empty() || key.empty()) {
        return usage("--port, --cert and --key are required");
    }
    if (!mp3File.empty()) {
        try {
            options.mp3 = ondrel::test::readFile(mp3File);
        } catch (const std::exception& e) {
            std::cerr << "fake-assistant: " << e.what() << "\n";
            return 1;
        }
    }

    // Stop on SIGINT/SIGTERM by waiting for them here rather than in a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto provider = std::make_shared<ondrel::test::FakeAssistantProvider>(
        options, [](const std::string& line) { ondrel::platform::log(line); });
    auto server = ondrel::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer::secure(
        "127.0.0.1:" + port, cert, key, provider);
    if (!server) {
        std::cerr << "fake-assistant: cannot read " << cert << " or " << key << "\n";
        return 1;
    }
    try {
        server->start();
    } catch (const std::exception& e) {
        std::cerr << "fake-assistant: " << e.what() << "\n";
        return 1;
    }
    ondrel::platform::log("port " + std::to_string(server->port()));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
