#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/audio/QtAudioEngine.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

// A sound server of the test's own with a silent source, so that it can end in the
// middle of a capture without taking the test desktop's server with it. Qt
// connects to one server per process, when audio is first used: this program's
// only test points it here before that.
class PrivateSoundServer {
public:
    PrivateSoundServer() {
        const QString socket = folder_.filePath("native");
        QFile config(folder_.filePath("default.pa"));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        config.write(("load-module module-native-protocol-unix socket=" + socket +
                      " auth-anonymous=1\n"
                      "load-module module-null-source source_name=quiet rate=44100\n"
                      "set-default-source quiet\n")
                         .toUtf8());
        config.close();
        // Off the desktop's D-Bus, where the test desktop's server holds the name.
        server_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "pulseaudio", "-n",
            "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "-F",
            config.fileName().toStdString()});
        if (test::runMainLoopUntil([&] { return QFile::exists(socket); }, 10000)) {
            address_ = "unix:" + socket.toStdString();
        }
    }

    // Empty when the server did not come up.
    const std::string& address() const { return address_; }
    void end() { server_.reset(); }

private:
    QTemporaryDir folder_;
    std::unique_ptr<test::ChildProcess> server_;
    std::string address_;
};

TEST(QtAudioEngineFailure, ACaptureThatEndsOnItsOwnStopsTheEngineWithOneLine) {
    test::application();
    PrivateSoundServer server;
    ASSERT_FALSE(server.address().empty()) << "pulseaudio did not start";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);

    QtAudioEngine engine;
    std::atomic<int> buffers{0};
    const AudioTap tap = engine.inputNode()->installTap(
        4410, std::nullopt, [&](const PcmBuffer&, std::int64_t) { ++buffers; });
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return buffers >= 3; }, 5000));

    test::LogCapture log;
    server.end();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !engine.running(); }, 5000))
        << "the engine still says it runs";
    const int atEnd = buffers;
    test::runMainLoopUntil([] { return false; }, 300);
    EXPECT_EQ(buffers, atEnd);
    EXPECT_EQ(log.countStartingWith("Audio engine: "), 1u) << log.text();

    // A start afterwards fails plainly, and stop and shutdown have nothing left to do.
    EXPECT_FALSE(engine.start());
    engine.stop();
    engine.shutdown();
}

}  // namespace
}  // namespace ondrel::platform
