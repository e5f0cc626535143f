// One conversation turn against the fake assistant service on loopback: 3 s of
// audio sent as 30 frames, a 30 KB MP3 reply.
//
//   BM_TurnClientCpu: the client's CPU time per second of audio sent (the fake runs
//     in a process of its own, so the process's CPU time is the client's alone).
//     Target: under 10 ms.
//   BM_LastMessageToPlayResponse: from the fake handing its last message to gRPC to
//     playResponse. Target: under 5 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assistant/FakeAssistantProvider.h"
#include "service/API.h"
#include "service/ConversationTextDelegate.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer.h"
#include "support/QuietStdout.h"
#include "support/TestFiles.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the fake
// inherits the benchmark's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Sets both the length of the generated audio and the divisor of the CPU figure, so the two stay
// in step.
constexpr double kAudioSeconds = 3.0;

// Carries the reply's arrival from the thread that calls playResponse to the benchmark's thread.
// The mutex guards the three values below it, which hold one reply: a second one arriving before
// waitForReply would overwrite the first.
class TimingDelegate final : public ondrel::ConversationTextDelegate {
public:
    void updateRequestText(const std::string&) override {}
    void updateResponseText(const std::string&) override {}
    void stopListening() override {}
    void startListening() override {}
    void playResponse(const std::string& mp3) override {
        // Taken before the lock, so that time spent waiting for the mutex is not counted as delay.
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        played_ = now;
        bytes_ = mp3.size();
        done_ = true;
        changed_.notify_all();
    }

    // Waits for this turn's reply; its time and size.
    std::pair<Clock::time_point, std::size_t> waitForReply() {
        std::unique_lock lock(mutex_);
        // The predicate lets a reply that came before this call return at once, and keeps a
        // spurious wake-up from passing for a reply.
        if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
            throw std::runtime_error("no reply within 30 s");
        }
        // Cleared under the same lock, so the next turn waits for its own reply instead of finding
        // this one.
        done_ = false;
        return {played_, bytes_};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    Clock::time_point played_;
    std::size_t bytes_ = 0;
};

std::vector<std::int16_t> threeSecondsOfAudio() {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(16000 * kAudioSeconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A step of 0.08 radians at 16000 samples a second is a tone of about 204 Hz, and its peak
        // of 8000 fits easily in 16 bits.
        samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.08));
    }
    return samples;
}

// Sends the frames back to back, without the 0.1 s a microphone would leave between them. It does
// not wait for the reply; callers do that with waitForReply.
void runTurn(ondrel::API& api, const std::vector<std::int16_t>& audio) {
    api.beginConversation(100);
    // Each pass hands over a full 1600 samples, so the audio's length must be a multiple of that:
    // 48000 samples make 30 frames, the last starting at 46400. A partial last frame would be read
    // past the end of the vector.
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
        const std::int16_t* channels[1] = {audio.data() + at};
        api.sendAudioFrame(channels, 1600);
    }
    api.endAudio();
}

double processCpuSeconds() {
    timespec t{};
    // This clock adds up all threads of the process, so work done on background threads counts,
    // while blocked time costs nothing.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// fake-assistant in a child process, stopped when this goes.
class FakeAssistantProcess {
public:
    FakeAssistantProcess() {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("no pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child before the program starts: its standard output becomes
        // the pipe's write end, and it drops the read end.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string cert = ondrel::test::testCertPath("server.pem");
        const std::string key = ondrel::test::testCertPath("server.key");
        std::vector<std::string> args = {
            ONDREL_FAKE_ASSISTANT, "--port", "0", "--cert", cert, "--key", key, "--mp3",
            ONDREL_REPLY_MP3};
        // The pointers refer to the strings in args, which must stay unchanged until the spawn.
        // The null entry added last marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start fake-assistant");
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its own write end. While it stayed open, the reader would never
        // see end of file, and the join in the destructor would hang.
        close(fds[1]);
        output_ = fds[0];
        // The first line is "port N"; everything after is read and dropped, so the
        // fake never blocks on a full pipe.
        std::string line;
        char c;
        // Blocks until the line is complete. It also stops at end of file, so a child that exits
        // early leaves a line that fails the check below.
        while (::read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        if (line.rfind("port ", 0) != 0) {
            throw std::runtime_error("fake-assistant said: " + line);
        }
        port_ = std::stoi(line.substr(5));
        reader_ = std::thread([this] {
            char buffer[4096];
            while (::read(output_, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~FakeAssistantProcess() {
        // The order matters: the child's exit closes the pipe's last write end, which ends the
        // reader's loop and lets the join return. The descriptor is closed only then, so the
        // thread never reads from a closed one.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        reader_.join();
        close(output_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    int port_ = 0;
    std::thread reader_;
};

void BM_TurnClientCpu(benchmark::State& state) {
    FakeAssistantProcess fake;
    const auto audio = threeSecondsOfAudio();
    auto delegate = std::make_shared<TimingDelegate>();
    auto api = ondrel::API::create(
        delegate,
        {fake.address(), ondrel::test::readFile(ondrel::test::testCertPath("ca.pem")), "bench"});
    ondrel::test::QuietStdout quiet;
    double cpu = 0;
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        runTurn(*api, audio);
        // The wait is inside the measured span so that receiving the reply counts too.
        replyBytes = delegate->waitForReply().second;
        cpu += processCpuSeconds() - before;
    }
    // For example, 0.12 s of CPU over 5 turns of 3 s is 120 / 15, or 8 ms per second of audio.
    state.counters["cpu_ms_per_audio_s"] =
        cpu * 1000.0 / (kAudioSeconds * static_cast<double>(state.iterations()));
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
// Real time decides how many turns are run, because this thread spends much of a turn blocked and
// its own CPU time would call for far more.
BENCHMARK(BM_TurnClientCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LastMessageToPlayResponse(benchmark::State& state) {
    ondrel::test::FakeAssistantProvider::Options options;
    options.mp3 = ondrel::test::readFile(ONDREL_REPLY_MP3);
    auto provider =
        std::make_shared<ondrel::test::FakeAssistantProvider>(options, [](const std::string&) {});
    // Written by the provider's callback and read by this thread, hence atomic. It holds the
    // clock's raw tick count, turned back into a time point below. The service runs in this
    // process here, so both times come from one clock.
    std::atomic<Clock::rep> lastMessage{0};
    provider->onLastMessageSent = [&] { lastMessage = Clock::now().time_since_epoch().count(); };
    auto server = ondrel::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServer::secure(
        "127.0.0.1:0", ondrel::test::testCertPath("server.pem"),
        ondrel::test::testCertPath("server.key"), provider);
    // Must come before port() is read below, since port 0 in the address leaves the choice of port
    // to the system.
    server->start();
    const auto audio = threeSecondsOfAudio();
    auto delegate = std::make_shared<TimingDelegate>();
    auto api = ondrel::API::create(
        delegate, {"127.0.0.1:" + std::to_string(server->port()),
                   ondrel::test::readFile(ondrel::test::testCertPath("ca.pem")), "bench"});
    ondrel::test::QuietStdout quiet;
    for (auto _ : state) {
        runTurn(*api, audio);
        const auto played = delegate->waitForReply().first;
        // Read only after the reply has arrived; earlier it could still hold the previous turn's
        // time, or 0 on the first.
        const Clock::time_point sent{Clock::duration{lastMessage.load()}};
        state.SetIterationTime(std::chrono::duration<double>(played - sent).count());
    }
}
// Only the time set in the loop is reported, so sending the audio is left out: a gap of 0.003 s
// shows as 3 ms.
BENCHMARK(BM_LastMessageToPlayResponse)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
