// Audio costs: capture (re-framing and conversion of what the microphone gives)
// per second of audio, and the delay from a reply's MP3 data to its first sample
// at the output. The second needs an output device: run it inside
// scripts/test-env, as the tests are.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "assistant/MicrophoneCapture.h"
#include "assistant/ReplyPlayback.h"
#include "platform/audio/AudioPlayer.h"
#include "support/FakeAudioEngine.h"

namespace {

using namespace ondrel;

struct NullOwner : CaptureOwner, PlaybackOwner {
    std::int64_t frames = 0;
    void buttonAction(const std::any&) override {}
    void sendAudioFrame(const std::int16_t* const*, std::int64_t frameLength) override {
        frames += frameLength;
    }
    void showSpeakerControls(bool) override {}
    void resumeFollowUp() override {}
};

// One second of a speech-like signal at 44.1 kHz, handed over in the 20 ms chunks
// a PulseAudio source delivers, through the tap's re-framing and the conversion
// to 16 kHz that a turn runs.
void BM_CaptureReframeAndConvertOneSecond(benchmark::State& state) {
    test::FakeAudioEngine engine;
    NullOwner owner;
    MicrophoneCapture capture(engine, owner);
    capture.installTap();
    capture.startForwarding();
    engine.start();
    std::vector<std::int16_t> second(44100);
    for (std::size_t i = 0; i < second.size(); ++i) {
        const double t = static_cast<double>(i) / 44100;
        second[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 180 * t) +
                                              3000 * std::sin(2 * M_PI * 2300 * t));
    }
    constexpr std::size_t kChunk = 882;
    for (auto _ : state) {
        for (std::size_t at = 0; at < second.size(); at += kChunk) {
            engine.feed(std::span(second).subspan(at, std::min(kChunk, second.size() - at)));
        }
    }
    benchmark::DoNotOptimize(owner.frames);
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CaptureReframeAndConvertOneSecond)->Unit(benchmark::kMillisecond);

// From playResponse with about 30 KB of MP3 (the size of a spoken reply) to the
// first sample handed to the sink.
void BM_PlayResponseToFirstSample(benchmark::State& state) {
    std::ifstream in(ONDREL_REPLY_MP3, std::ios::binary);
    const std::string mp3{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (mp3.empty()) {
        state.SkipWithError("no reply MP3 at " ONDREL_REPLY_MP3);
        return;
    }
    NullOwner owner;
    for (auto _ : state) {
        // A fresh one each time, so the previous reply's teardown is not timed.
        auto playback = std::make_unique<ReplyPlayback>(owner);
        const auto start = std::chrono::steady_clock::now();
        playback->playResponse(mp3);
        const auto player = playback->player();
        if (!player) {
            state.SkipWithError("the reply did not open");
            return;
        }
        while (player->framesRendered() == 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
                state.SkipWithError("no sample reached the sink: is an output device there?");
                return;
            }
            std::this_thread::yield();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        playback->stopSpeaking({});
        playback.reset();
        QCoreApplication::processEvents();
    }
    state.counters["mp3_bytes"] = static_cast<double>(mp3.size());
}
BENCHMARK(BM_PlayResponseToFirstSample)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As the application ends audio before its event loop ends.
    platform::AudioPlayer::shutdownPlayback();
    return 0;
}
