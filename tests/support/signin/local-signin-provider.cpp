// The local test sign-in: an OAuth provider on 127.0.0.1 that Ondrel can sign in
// against without a registered client (scripts/run --local, the end-to-end tests).
//
//   local-signin-provider [--port N]
//
// Prints "port N" once it listens (a free port unless N is given), then one line
// per request. Runs until it is sent SIGINT or SIGTERM.
#include <QCoreApplication>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "platform/Log.h"
#include "support/signin/LocalSignInProvider.h"

int main(int argc, char** argv) {
    quint16 port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            bool ok = false;
            const uint value = QString::fromLocal8Bit(argv[++i]).toUInt(&ok);
            if (!ok || value > 65535) {
                std::cerr << "local-signin-provider: --port needs a port number\n";
                return 2;
            }
            port = static_cast<quint16>(value);
        } else {
            std::cerr << "usage: local-signin-provider [--port N]\n";
            return 2;
        }
    }
    // The signals end the event loop through a pipe rather than in a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication application(argc, argv);
    ondrel::test::LocalSignInProvider provider(
        [](const QString& line) { ondrel::platform::log(line.toStdString()); });
    if (!provider.listen(port)) {
        std::cerr << "local-signin-provider: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    ondrel::platform::log("port " + std::to_string(provider.port()));

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    waiter.detach();
    return application.exec();
}
