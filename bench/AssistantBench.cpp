// The assistant window on the real audio engine, the test desktop's virtual
// microphone fed in real time, the real player, and the fake assistant service in
// a process of its own over TLS. Run it inside scripts/test-env.
//
//   BM_StartListeningToFirstAudioFrame: from the window's startListening to the
//     first audio request at the service. Target: under 150 ms, of which filling
//     the first 4410-frame tap buffer is 100 ms.
//   BM_WindowTurnClientCpu: the client's CPU time per second of a whole turn
//     through the window: the prompt, 3 s of speech until the service ends the
//     utterance, the reply played to its end. Target: under 10 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/AssistantViewClasses.h"
#include "assistant/AssistantWindowController.h"
#include "assistant/FakeAssistantHost.h"
#include "assistant/TestResourceFolder.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/QtAudioEngine.h"
#include "platform/gui/Application.h"
#include "support/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/MainLoop.h"
#include "support/MicFeeder.h"
#include "support/QuietStdout.h"
#include "support/TestFiles.h"
#include "support/gui/WaitFor.h"

namespace {

using namespace ondrel;
using Clock = std::chrono::steady_clock;

// CPU seconds so far of the process's threads, in three parts: the web engine's
// rendering (its compositor, GPU and raster threads, and Mesa's software GL ones
// on a desktop without a GPU), which draws the two animations; the main thread
// (the widgets, and the compositing of the animations' frames into the window);
// and the rest, where the turn itself runs (capture, conversion, gRPC, the drain,
// playback, the sound server's client).
struct ThreadCpu {
    double rendering = 0;
    double main = 0;
    double rest = 0;
};

ThreadCpu threadCpuSeconds() {
    static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const std::string self = std::to_string(getpid());
    ThreadCpu seconds;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        const bool rendering = comm.rfind("llvmpipe", 0) == 0 || comm.rfind("Viz", 0) == 0 ||
                               comm.rfind("Chrome", 0) == 0 || comm.rfind("Compositor", 0) == 0 ||
                               comm.rfind("Gpu", 0) == 0;
        // The fields after the name: state is the 3rd field, utime the 14th, stime
        // the 15th.
        std::ifstream statFile(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n >= 14) {
                ticks += std::stol(field);
            }
        }
        const double cpu = static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
        if (rendering) {
            seconds.rendering += cpu;
        } else if (task.path().filename() == self) {
            seconds.main += cpu;
        } else {
            seconds.rest += cpu;
        }
    }
    return seconds;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The window and what it meets: the fake service (ending each utterance after
// `framesPerUtterance` audio requests, or when the client closes its side for 0),
// speech at the microphone, and a clock that keeps the time-outs out of the way.
struct Bench {
    static std::vector<std::string> serviceArguments(std::size_t framesPerUtterance) {
        std::vector<std::string> arguments = {ONDREL_FAKE_ASSISTANT,
                                              "--port",
                                              "0",
                                              "--cert",
                                              test::testCertPath("server.pem"),
                                              "--key",
                                              test::testCertPath("server.key"),
                                              "--mp3",
                                              ONDREL_SHORT_REPLY_MP3};
        if (framesPerUtterance > 0) {
            arguments.push_back("--end-of-utterance-after");
            arguments.push_back(std::to_string(framesPerUtterance));
        }
        return arguments;
    }

    explicit Bench(std::size_t framesPerUtterance) : service(serviceArguments(framesPerUtterance)) {
        const auto port = service.waitForLine("port ");
        if (!port || !feeder.ok()) {
            throw std::runtime_error("no fake service or no microphone: " + feeder.error());
        }
        qputenv("ONDREL_ASSISTANT_ENDPOINT", QByteArray("127.0.0.1:") + port->substr(5).c_str());
        window->showWindow();
        test::runMainLoopUntil([] { return false; }, 1000);  // the pages load
    }
    ~Bench() {
        window->shutdown();
        clock->advance(60);
        qunsetenv("ONDREL_ASSISTANT_ENDPOINT");
    }

    // Lines of the service that begin with `prefix`.
    std::size_t count(const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& line : service.lines()) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // Waits, with the main loop running, until there are `n` of them.
    bool waitForService(const std::string& prefix, std::size_t n) {
        return test::runMainLoopUntil([&] { return count(prefix) >= n; }, 20000);
    }

    test::FakeClockScope clock;
    test::TestResourceFolder resources;
    test::ChildProcess service;
    test::MicFeeder feeder{"what time is it in the mountains today, and will it rain there", 0};
    platform::QtAudioEngine engine;
    test::FakeAssistantHost host;
    std::shared_ptr<AssistantWindowController> window =
        AssistantWindowController::create(engine, host);
};

void BM_StartListeningToFirstAudioFrame(benchmark::State& state) {
    Bench bench(0);
    test::QuietStdout quiet;
    std::size_t turns = 0;
    for (auto _ : state) {
        const std::size_t frames = bench.count("audio ");
        const auto started = Clock::now();
        bench.window->startListening();
        if (!bench.service.waitForLine("audio ", frames + 1, std::chrono::seconds(5))) {
            state.SkipWithError("no audio reached the service");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        // Ends the turn, cuts its reply short and lets the next start find all quiet.
        bench.window->stopListening();
        bench.waitForService("replied", ++turns);
        test::runMainLoopUntil(
            [&] {
                const auto player = bench.window->player();
                return player && player->playing() && bench.count("replied") == turns;
            },
            5000);
        bench.window->stopSpeaking(std::any());
        test::runMainLoopUntil([] { return false; }, 300);
    }
}
BENCHMARK(BM_StartListeningToFirstAudioFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

void BM_WindowTurnClientCpu(benchmark::State& state) {
    constexpr std::size_t kFrames = 30;  // 3 s of speech
    Bench bench(kFrames);
    test::QuietStdout quiet;
    double cpu = 0;
    ThreadCpu parts;
    double wall = 0;
    std::size_t turns = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const ThreadCpu partsBefore = threadCpuSeconds();
        const auto started = Clock::now();
        bench.window->startListening();
        const auto prompt = bench.window->player();
        ++turns;
        // Looked at ten times a second, so the looking costs next to nothing.
        const bool played = test::waitFor(
            [&] {
                const auto player = bench.window->player();
                return player != prompt && !player->playing() && bench.count("replied") == turns;
            },
            30000, 100);
        if (!played) {
            state.SkipWithError("the turn did not end with its reply played");
            break;
        }
        cpu += processCpuSeconds() - cpuBefore;
        const ThreadCpu partsAfter = threadCpuSeconds();
        parts.rendering += partsAfter.rendering - partsBefore.rendering;
        parts.main += partsAfter.main - partsBefore.main;
        parts.rest += partsAfter.rest - partsBefore.rest;
        wall += std::chrono::duration<double>(Clock::now() - started).count();
        test::runMainLoopUntil([] { return false; }, 300);
    }
    const auto perSecond = [wall](double seconds) {
        return wall > 0 ? seconds * 1000.0 / wall : 0;
    };
    state.counters["cpu_ms_per_s"] = perSecond(cpu);
    // Of which (to the kernel's tick of 10 ms) the web engine's rendering, the main
    // thread, and the turn's own threads.
    state.counters["web_render_ms_per_s"] = perSecond(parts.rendering);
    state.counters["main_thread_ms_per_s"] = perSecond(parts.main);
    state.counters["turn_threads_ms_per_s"] = perSecond(parts.rest);
    state.counters["turn_s"] = turns > 0 ? wall / static_cast<double>(turns) : 0;
}
BENCHMARK(BM_WindowTurnClientCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ondrel::platform::Application application(argc, argv);
    ondrel::registerAssistantViewClasses(application.interfaceLoader());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ondrel::platform::AudioPlayer::shutdownPlayback();
    return 0;
}
