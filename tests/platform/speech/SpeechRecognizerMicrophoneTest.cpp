#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "platform/audio/QtAudioEngine.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/MainLoop.h"
#include "support/MicFeeder.h"
#include "support/SpeechSamples.h"

namespace ondrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Recorder : SpeechRecognizerDelegate {
    std::vector<std::string> commands;
    std::vector<double> seconds;  // since the feeder started
    Clock::time_point fedFrom;
    bool offMainThread = false;

    void speechRecognizerDidRecognizeCommand(SpeechRecognizer&,
                                             const std::string& command) override {
        commands.push_back(command);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - fedFrom).count());
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    }
};

// flite says "what time is it", then "okay mac", into the test desktop's microphone;
// the real engine captures it at 44.1 kHz. The recogniser started on a stopped
// engine reports the command once, on the main thread, after it was said, and
// takes nothing of the other speech for it; stopping stops the engine it started.
TEST(SpeechRecognizerMicrophone, HearsTheCommandSpokenIntoTheMicrophoneOnce) {
    test::application();
    std::string error;
    std::vector<std::int16_t> speech =
        test::fliteSpeech("what time is it", test::MicFeeder::kRate, error);
    ASSERT_FALSE(speech.empty()) << error;
    const double commandStart = static_cast<double>(speech.size()) / test::MicFeeder::kRate + 1.0;
    speech.resize(speech.size() + test::MicFeeder::kRate, 0);
    const auto command = test::fliteSpeech("okay mac", test::MicFeeder::kRate, error);
    ASSERT_FALSE(command.empty()) << error;
    speech.insert(speech.end(), command.begin(), command.end());

    QtAudioEngine engine;
    const auto recognizer = SpeechRecognizer::create(engine);
    ASSERT_TRUE(recognizer) << "pocketsphinx-en-us installed?";
    recognizer->setCommands({"okay mac"});
    recognizer->setBlocksOtherRecognizers(true);
    recognizer->setListensInForegroundOnly(false);
    Recorder recorder;
    recognizer->setDelegate(&recorder);

    const double lead = 1.5;
    recorder.fedFrom = Clock::now();
    test::MicFeeder feeder(std::move(speech), lead);
    ASSERT_TRUE(feeder.ok()) << feeder.error();
    ASSERT_TRUE(recognizer->startListening());
    EXPECT_TRUE(engine.running());

    // Listen on for a while after the speech, so that a second report would come.
    const auto heardAll =
        recorder.fedFrom + std::chrono::duration<double>(feeder.speechEnd() + 2.0);
    test::runMainLoopUntil([&] { return Clock::now() >= heardAll; }, 15000);
    ASSERT_EQ(recorder.commands, std::vector<std::string>{"okay mac"});
    EXPECT_GT(recorder.seconds[0], lead + commandStart) << "heard before it was said";
    EXPECT_FALSE(recorder.offMainThread);

    recognizer->stopListening();
    EXPECT_FALSE(engine.running());
}

}  // namespace
}  // namespace ondrel::platform
