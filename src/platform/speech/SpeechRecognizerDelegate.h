#pragma once

#include <string>

namespace ondrel::platform {

class SpeechRecognizer;

// Told when a recogniser hears one of its commands.
class SpeechRecognizerDelegate {
public:
    // Runs on the main thread, queued there with Dispatch::mainAsync from the
    // thread that decoded the speech, and only while the recogniser still listens
    // in the session that heard the command. `command` is the phrase as it was
    // given to setCommands. The delegate may stop or destroy the recogniser here.
    virtual void speechRecognizerDidRecognizeCommand(SpeechRecognizer& recognizer,
                                                     const std::string& command) = 0;

protected:
    ~SpeechRecognizerDelegate() = default;
};

}  // namespace ondrel::platform
