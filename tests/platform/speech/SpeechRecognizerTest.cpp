/*
 * Drives SpeechRecognizer with synthesised speech through a fake audio engine and checks which
 * commands reach its delegate. say feeds the samples during its own call, the recogniser queues
 * what it hears for the main thread, and drainMainQueue runs that queue, so a test sees nothing in
 * its Recorder until it drains. The tests use that gap to stop, reconfigure or destroy the
 * recogniser while reports are still waiting. They also cover who starts and stops the engine, and
 * what happens when the speech model is incomplete.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/Dispatch.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/FakeAudioEngine.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"
#include "support/SpeechSamples.h"

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;
using SampleFormat = AudioFormat::SampleFormat;

const AudioFormat kMicrophone(SampleFormat::Int16, 44100, 1);

struct Recorder : SpeechRecognizerDelegate {
    std::vector<std::string> commands;
    // Kept for comparing addresses only; the recogniser may be gone by the time a test looks at
    // it.
    SpeechRecognizer* from = nullptr;
    // Runs last in the callback because it may destroy the recogniser, after which the reference
    // passed in must not be used.
    std::function<void()> then;

    void speechRecognizerDidRecognizeCommand(SpeechRecognizer& recognizer,
                                             const std::string& command) override {
        commands.push_back(command);
        from = &recognizer;
        if (then) {
            then();
        }
    }
};

// flite's speech of `text` at `rate`, made once.
const std::vector<std::int16_t>& speech(const std::string& text, int rate) {
    static std::map<std::pair<std::string, int>, std::vector<std::int16_t>> made;
    // References into a std::map survive later insertions, so callers may hold the result while
    // other phrases are made. A failed synthesis leaves the entry empty, and the next call tries
    // again.
    auto& samples = made[{text, rate}];
    if (samples.empty()) {
        std::string error;
        samples = test::fliteSpeech(text, rate, error);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_FALSE(samples.empty()) << error;
    }
    return samples;
}

// A second of silence, then each phrase followed by a second of silence, in the
// engine's format and in pieces of 1000 frames, as a capture hands them over.
void say(test::FakeAudioEngine& engine, const std::vector<std::string>& phrases) {
    const AudioFormat format = engine.outputFormat();
    const int rate = static_cast<int>(format.sampleRate());
    // One second is as many samples as the rate. The silence after each phrase gives the
    // recogniser an end to the utterance before the next one begins.
    std::vector<std::int16_t> mono(static_cast<std::size_t>(rate), 0);
    for (const auto& phrase : phrases) {
        const auto& spoken = speech(phrase, rate);
        mono.insert(mono.end(), spoken.begin(), spoken.end());
        mono.insert(mono.end(), static_cast<std::size_t>(rate), 0);
    }
    const auto channels = static_cast<std::size_t>(format.channelCount());
    constexpr std::size_t kPiece = 1000;
    for (std::size_t at = 0; at < mono.size(); at += kPiece) {
        // The last piece is whatever remains: 44100 samples of silence alone would make 44 pieces
        // of 1000 and one of 100.
        const auto piece = std::span(mono).subspan(at, std::min(kPiece, mono.size() - at));
        if (format.sampleFormat() == SampleFormat::Int16 && channels == 1) {
            engine.feed(piece);
            continue;
        }
        // A failure here leaves say but not the test that called it.
        ASSERT_EQ(format.sampleFormat(), SampleFormat::Float32);
        std::vector<float> frames;
        for (auto sample : piece) {
            // Repeats each mono sample once per channel, interleaved, and scales it so that -32768
            // becomes -1.0. A full stereo piece is therefore 2000 floats for 1000 frames.
            frames.insert(frames.end(), channels, static_cast<float>(sample) / 32768.0f);
        }
        engine.feed(std::span<const float>(frames));
    }
}

// Runs everything queued on the main thread so far.
void drainMainQueue() {
    bool done = false;
    // The main queue runs in order, so once this task has set the flag, everything queued before
    // it has run. Work queued later is not waited for.
    Dispatch::mainAsync([&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done; }));
}

class SpeechRecognizerTest : public testing::Test {
protected:
    // The parameterised suite inherits this and runs it again, so the call has to bear repeating.
    static void SetUpTestSuite() { test::application(); }
};

struct HearingCase {
    const char* name;
    AudioFormat format;
    std::vector<std::string> commands;
    std::vector<std::string> spoken;
    std::vector<std::string> heard;
    std::string logLine;  // expected among the log lines, when not empty

    // Makes a failing test print the case's name instead of the raw bytes of the struct.
    friend void PrintTo(const HearingCase& c, std::ostream* os) { *os << c.name; }
};

class SpeechRecognizerHearing : public SpeechRecognizerTest,
                                public testing::WithParamInterface<HearingCase> {};

// flite's voice through the fake engine: each command spoken is reported once, as it
// was given, after the capture thread's call has returned (queued for the main
// thread); other speech is not taken for a command.
TEST_P(SpeechRecognizerHearing, ReportsEachCommandSpokenOnce) {
    const HearingCase& c = GetParam();
    // Created ahead of the recogniser so that a line logged during setup is caught as well.
    test::LogCapture logs;
    test::FakeAudioEngine engine(c.format);
    const auto recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer) << "pocketsphinx-en-us installed?";
    Recorder recorder;
    recognizer->setCommands(c.commands);
    // The list comes back exactly as it was set, even when one of its phrases cannot be listened
    // for.
    EXPECT_EQ(recognizer->commands(), c.commands);
    recognizer->setDelegate(&recorder);
    ASSERT_TRUE(recognizer->startListening());

    say(engine, c.spoken);
    // Nothing has run the main queue since the engine was fed, so a command found here can only
    // have come straight from the feeding call.
    EXPECT_TRUE(recorder.commands.empty()) << "the delegate was called on the capture thread";
    drainMainQueue();
    EXPECT_EQ(recorder.commands, c.heard);
    // With nothing heard the callback never ran and the pointer is still null.
    if (!c.heard.empty()) {
        EXPECT_EQ(recorder.from, recognizer.get());
    }
    if (!c.logLine.empty()) {
        logs.sync();
        EXPECT_EQ(logs.countStartingWith(c.logLine), 1u);
    }
}

// A command may be part of a longer utterance: "what time" is heard in "what time is it". Matching
// ignores case and extra spaces, but the report uses the spelling that was set, so "Okay  Mac"
// comes back with both spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeechRecognizerHearing,
    testing::Values(HearingCase{"OneCommandAmongOtherSpeech",
                                kMicrophone,
                                {"okay mac"},
                                {"what time is it", "okay mac"},
                                {"okay mac"},
                                ""},
                    HearingCase{"FloatStereoCaptureAndTheCommandAsGiven",
                                AudioFormat(SampleFormat::Float32, 48000, 2),
                                {"Okay  Mac"},
                                {"okay mac"},
                                {"Okay  Mac"},
                                ""},
                    HearingCase{"SeveralCommandsInTheOrderSpoken",
                                kMicrophone,
                                {"what time", "okay mac"},
                                {"okay mac", "what time is it"},
                                {"okay mac", "what time"},
                                ""},
                    // PocketSphinx takes such a phrase and then mishears the others.
                    HearingCase{"APhraseWithAnUnknownWordIsLeftOut",
                                kMicrophone,
                                {"zzqx mac", "what time"},
                                {"what time is it"},
                                {"what time"},
                                "Speech recognition cannot listen for \"zzqx mac\""},
                    HearingCase{"NoCommandsHearNothing", kMicrophone, {}, {"okay mac"}, {}, ""}),
    [](const testing::TestParamInfo<HearingCase>& info) { return std::string(info.param.name); });

TEST_F(SpeechRecognizerTest, StartsTheEngineOnlyWhenStoppedAndStopsOnlyWhatItStarted) {
    test::FakeAudioEngine engine;
    const auto recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer);
    Recorder recorder;
    recognizer->setCommands({"okay mac"});
    recognizer->setDelegate(&recorder);

    ASSERT_TRUE(recognizer->startListening());
    EXPECT_TRUE(engine.running());
    // Starting twice succeeds without touching the engine again. A second tap would not show in
    // the start count, only as a doubled report, which is why a phrase is spoken next.
    EXPECT_TRUE(recognizer->startListening());
    EXPECT_EQ(engine.starts, 1);
    say(engine, {"okay mac"});
    drainMainQueue();
    EXPECT_EQ(recorder.commands, std::vector<std::string>{"okay mac"}) << "one tap, not two";
    recognizer->stopListening();
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(recognizer->isListening());

    // Someone else's running engine is left running.
    engine.start();
    ASSERT_TRUE(recognizer->startListening());
    recognizer->stopListening();
    EXPECT_TRUE(engine.running());
    // The one stop is from the first session, where the recogniser had started the engine itself.
    EXPECT_EQ(engine.stops, 1);
    // The engine has to be stopped again, or the next startListening would have no need to start
    // it and the refusal would not be met.
    engine.stop();

    // A start that fails leaves no tap behind.
    engine.refuseStart = true;
    EXPECT_FALSE(recognizer->startListening());
    EXPECT_FALSE(recognizer->isListening());
    engine.refuseStart = false;
    // With the engine running, audio would reach a tap left over from the failed start. The count
    // staying at 1 shows there is none.
    engine.start();
    say(engine, {"okay mac"});
    drainMainQueue();
    EXPECT_EQ(recorder.commands.size(), 1u);
}

TEST_F(SpeechRecognizerTest, TakesNewCommandsWhileListening) {
    test::FakeAudioEngine engine;
    const auto recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer);
    Recorder recorder;
    recognizer->setDelegate(&recorder);
    recognizer->setCommands({"okay mac"});
    ASSERT_TRUE(recognizer->startListening());
    say(engine, {"okay mac"});
    // The queue is not drained before the change, so the first report is still waiting here. It
    // must survive the new list, while the same phrase spoken afterwards is no longer a command.
    recognizer->setCommands({"what time"});
    say(engine, {"okay mac", "what time is it"});
    drainMainQueue();
    EXPECT_EQ(recorder.commands, (std::vector<std::string>{"okay mac", "what time"}));
}

// A command already queued for the main thread is dropped when the recogniser stops
// or goes before it runs; one heard after a new start is not; a delegate may destroy
// the recogniser from inside the callback.
TEST_F(SpeechRecognizerTest, NothingReachesTheDelegateAfterStopOrDestruction) {
    test::FakeAudioEngine engine;
    auto recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer);
    Recorder recorder;
    recognizer->setCommands({"okay mac"});
    recognizer->setDelegate(&recorder);

    ASSERT_TRUE(recognizer->startListening());
    say(engine, {"okay mac"});
    // The first report is queued but has not run. Listening again straight away must not revive
    // it, so checking only whether the recogniser is listening when the report runs would not be
    // enough.
    recognizer->stopListening();
    ASSERT_TRUE(recognizer->startListening());
    say(engine, {"okay mac"});
    drainMainQueue();
    EXPECT_EQ(recorder.commands.size(), 1u) << "only the second session's";

    say(engine, {"okay mac"});
    // This time the recogniser itself is gone before its report runs, so the queued task must not
    // reach into it.
    recognizer.reset();
    drainMainQueue();
    EXPECT_EQ(recorder.commands.size(), 1u);

    recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer);
    recognizer->setCommands({"okay mac"});
    recognizer->setDelegate(&recorder);
    recorder.then = [&] { recognizer.reset(); };
    ASSERT_TRUE(recognizer->startListening());
    // Both reports are queued before either runs. The first destroys the recogniser, and the
    // second must then do nothing: one command from the earlier session plus one here makes two.
    say(engine, {"okay mac", "okay mac"});
    drainMainQueue();
    EXPECT_EQ(recorder.commands.size(), 2u);
    EXPECT_FALSE(recognizer);
}

// A missing model gives none, and so does one that lacks a file PocketSphinx would
// end the whole process over.
TEST_F(SpeechRecognizerTest, GivesNoneWithoutAWholeModel) {
    test::LogCapture logs;
    test::FakeAudioEngine engine;
    EXPECT_FALSE(SpeechRecognizer::create(engine, "/nonexistent/model"));

    QTemporaryDir partial;
    ASSERT_TRUE(partial.isValid());
    const fs::path model = SpeechRecognizer::defaultModelDirectory();
    const fs::path copy = partial.path().toStdString();
    fs::create_directory(copy / "en-us");
    // Links stand in for the model's files, so the directory looks complete without copying them.
    fs::create_symlink(model / "cmudict-en-us.dict", copy / "cmudict-en-us.dict");
    for (const auto& file : fs::directory_iterator(model / "en-us")) {
        // Everything but this one file is present, so the refusal below can only be due to its
        // absence.
        if (file.path().filename() != "sendump") {
            fs::create_symlink(file.path(), copy / "en-us" / file.path().filename());
        }
    }
    EXPECT_FALSE(SpeechRecognizer::create(engine, copy));

    logs.sync();
    // One line for each of the two failed attempts, the absent directory and the partial one.
    EXPECT_EQ(logs.countStartingWith("Speech recognition is not available: no PocketSphinx model"),
              2u);
    // Shows that the model itself is usable on this machine, so the refusals above were not caused
    // by a missing installation.
    EXPECT_TRUE(SpeechRecognizer::create(engine)) << "the whole model loads";
}

}  // namespace
}  // namespace ondrel::platform
