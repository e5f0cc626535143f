// A Converse service for tests, on the server skeleton, over TLS on 127.0.0.1.
//
//   fake-assistant --port N --cert FILE --key FILE [--mp3 FILE] [--text TEXT] [--follow-on]
//
// Prints "port N" once it listens (the port picked when N is 0), then one line per
// request it receives. Runs until it is sent SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "assistant/FakeAssistantProvider.h"
#include "platform/Log.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "support/TestFiles.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "fake-assistant: " << problem << "\n"
              << "usage: fake-assistant --port N --cert FILE --key FILE [--mp3 FILE] [--text TEXT] "
                 "[--follow-on]\n";
    return 2;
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
