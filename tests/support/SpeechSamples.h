#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ondrel::test {

// Mono 16-bit samples that a shell pipeline writes to its standard output. Empty,
// with `error` set to `failure`, when the pipeline fails or writes nothing.
inline std::vector<std::int16_t> samplesFromCommand(const std::string& command,
                                                    const std::string& failure,
                                                    std::string& error) {
    std::vector<std::int16_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        error = "cannot run: " + command;
        return out;
    }
    std::int16_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, sizeof chunk[0], 4096, pipe)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
    }
    if (pclose(pipe) != 0 || out.empty()) {
        error = failure;
        out.clear();
    }
    return out;
}

// sox's part of the pipelines below: a WAV on standard input to raw samples at `rate`.
inline std::string toRawSamples(int rate) {
    return " | sox -q -t wav - -t raw -e signed -b 16 -c 1 -r " + std::to_string(rate) +
           " - 2>/dev/null";
}

// `text` spoken by espeak-ng (22050 Hz, brought to `rate` by sox). `text` goes
// through the shell inside single quotes, so it must hold none.
inline std::vector<std::int16_t> espeakSpeech(const std::string& text, int rate,
                                              std::string& error) {
    return samplesFromCommand("espeak-ng --stdout '" + text + "'" + toRawSamples(rate),
                              "espeak-ng | sox made no speech for '" + text + "'", error);
}

// `text` spoken by flite's "slt" voice (16 kHz, brought to `rate` by sox).
// PocketSphinx recognises flite's voices; it does not recognise espeak-ng's. `text`
// goes through the shell inside single quotes, so it must hold none.
inline std::vector<std::int16_t> fliteSpeech(const std::string& text, int rate,
                                             std::string& error) {
    return samplesFromCommand(
        "flite -voice slt -t '" + text + "' -o /dev/stdout" + toRawSamples(rate),
        "flite | sox made no speech for '" + text + "'", error);
}

}  // namespace ondrel::test
