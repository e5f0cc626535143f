#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioInputNode.h"
#include "platform/speech/SpeechRecognizerDelegate.h"

namespace ondrel::platform {

class AudioEngine;

// Listens to the microphone for a few spoken commands and tells its delegate when
// it hears one: keyword spotting by PocketSphinx with its US English model, fed
// from the process's audio engine.
//
// PocketSphinx is loaded at run time (PocketSphinxLibrary), so a machine without it
// still runs Ondrel: there, and where the model is missing, create() gives none.
//
// Listening taps the engine's input node. The engine has no count of its users:
// startListening starts it when it is not running and stopListening stops it again
// only if startListening was the one that started it, whoever else may have begun
// to use it since; and while any owner has the engine stopped, the recogniser hears
// nothing. A recogniser that listens for long next to other owners needs them to
// leave the engine running.
//
// Threads: every member is called on the main thread. Tap buffers are converted to
// 16 kHz mono 16-bit and decoded on the engine's capture thread, one buffer at a
// time, under a lock of the recogniser's own that the main thread takes only to
// start, stop or change the commands. Decoding costs a few per cent of real time
// (bench/SpeechBench.cpp), so it does not hold back the engine's other taps enough
// to be worth a thread of its own. The delegate is called on the main thread.
class SpeechRecognizer {
public:
    // Where Debian's pocketsphinx-en-us puts the model, unless the build said
    // otherwise (ONDREL_SPEECH_MODEL_DIR).
    static std::filesystem::path defaultModelDirectory();

    // None, with one log line, when PocketSphinx is not installed, or when
    // `modelDirectory` does not hold a model PocketSphinx can load: the acoustic
    // model in its folder "en-us" and the dictionary "cmudict-en-us.dict". (A model
    // file that is there but damaged can make PocketSphinx end the process; only
    // missing ones are caught.) Loading the model takes a few tenths of a second.
    // The engine must outlive the recogniser.
    static std::unique_ptr<SpeechRecognizer> create(
        AudioEngine& engine, const std::filesystem::path& modelDirectory = defaultModelDirectory());
    // Stops listening. Nothing reaches the delegate afterwards.
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // The phrases listened for, as given. Each is a few words of the model's
    // dictionary, matched whatever their case; a phrase with a word the dictionary
    // lacks cannot be spotted and is left out, with one log line. Takes effect at
    // once, while listening too. None at first.
    const std::vector<std::string>& commands() const { return commands_; }
    void setCommands(std::vector<std::string> commands);

    // Kept and reported, and change nothing here: no other recogniser on this
    // desktop shares the microphone through us, so there is none to block; and the
    // recogniser hears the microphone whatever window is in front, so it always
    // listens in the background. Defaults: false and true.
    bool blocksOtherRecognizers() const { return blocksOtherRecognizers_; }
    void setBlocksOtherRecognizers(bool blocks) { blocksOtherRecognizers_ = blocks; }
    bool listensInForegroundOnly() const { return listensInForegroundOnly_; }
    void setListensInForegroundOnly(bool foregroundOnly) {
        listensInForegroundOnly_ = foregroundOnly;
    }

    // Not owned; must outlive the recogniser or be cleared first.
    SpeechRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(SpeechRecognizerDelegate* delegate) { delegate_ = delegate; }

    // Taps the engine's input node and starts the engine when it is not running.
    // True when listening (also when it already was); false, with one log line and
    // nothing changed, when the engine cannot start.
    bool startListening();
    // Removes the tap and stops the engine if startListening started it. Commands
    // heard before but not yet handed to the delegate are dropped.
    void stopListening();
    bool isListening() const { return static_cast<bool>(tap_); }

private:
    class Decoder;

    SpeechRecognizer(AudioEngine& engine, std::shared_ptr<Decoder> decoder);

    AudioEngine& engine_;
    std::shared_ptr<Decoder> decoder_;
    std::vector<std::string> commands_;
    bool blocksOtherRecognizers_ = false;
    bool listensInForegroundOnly_ = true;
    SpeechRecognizerDelegate* delegate_ = nullptr;
    AudioTap tap_;
    bool startedEngine_ = false;
};

}  // namespace ondrel::platform
