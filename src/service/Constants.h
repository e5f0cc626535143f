#pragma once

#include <cstdint>

namespace ondrel {

// Values that the sign-in, the application and the conversation client must agree
// on: the user-defaults keys of the sign-in state and the audio format of a turn.
// Everything is a compile-time constant, so there is nothing to set up and the
// values are safe to read from any thread.
struct Constants {
    Constants() = delete;

    static constexpr char loggedInKey[] = "logged_in";
    static constexpr char authTokenKey[] = "auth_token";
    static constexpr char refreshTokenKey[] = "refresh_token";
    static constexpr char expiresInKey[] = "expires_in";

    static constexpr std::int64_t inputSampleRate = 44100;
    static constexpr std::int64_t serviceSampleRate = 16000;
    static constexpr double bufferDuration = 0.1;  // seconds of audio per buffer
    static constexpr double serviceBufferFrames =
        static_cast<double>(serviceSampleRate) * bufferDuration;
    static constexpr double inputTapBufferFrames =
        static_cast<double>(inputSampleRate) * bufferDuration;
};

}  // namespace ondrel
