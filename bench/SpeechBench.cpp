// What listening for a spoken command costs the capture thread: conversion to
// 16 kHz and PocketSphinx's keyword spotting, per second of microphone audio. The
// counter cpu_per_audio_s is the share of real time it takes (0.03 is 3 %).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/speech/SpeechRecognizer.h"
#include "support/FakeAudioEngine.h"
#include "support/SpeechSamples.h"

namespace {

using namespace ondrel;

struct CountingDelegate : platform::SpeechRecognizerDelegate {
    int heard = 0;
    void speechRecognizerDidRecognizeCommand(platform::SpeechRecognizer&,
                                             const std::string&) override {
        ++heard;
    }
};

// Speech and silence, as a microphone would hear them while someone talks now and
// then, handed over at 44.1 kHz in the 20 ms chunks a PulseAudio source delivers.
void BM_ListenForACommand(benchmark::State& state) {
    constexpr int kRate = 44100;
    std::vector<std::int16_t> audio(kRate, 0);
    for (const char* text : {"what time is it", "okay mac", "turn on the lights"}) {
        std::string error;
        const auto speech = test::fliteSpeech(text, kRate, error);
        if (speech.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        audio.insert(audio.end(), speech.begin(), speech.end());
        audio.insert(audio.end(), kRate, 0);
    }
    test::FakeAudioEngine engine;
    auto recognizer = platform::SpeechRecognizer::create(engine);
    if (!recognizer) {
        state.SkipWithError("no PocketSphinx or no model");
        return;
    }
    CountingDelegate delegate;
    recognizer->setCommands({"okay mac"});
    recognizer->setDelegate(&delegate);
    recognizer->startListening();
    constexpr std::size_t kChunk = 882;
    for (auto _ : state) {
        for (std::size_t at = 0; at < audio.size(); at += kChunk) {
            engine.feed(std::span(audio).subspan(at, std::min(kChunk, audio.size() - at)));
        }
        QCoreApplication::processEvents();
    }
    const double seconds = static_cast<double>(audio.size()) / kRate;
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heard_per_pass"] =
        static_cast<double>(delegate.heard) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListenForACommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0);
}
