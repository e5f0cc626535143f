#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ondrel::test {

// `text` spoken by flite's "slt" voice, as mono 16-bit samples at `rate` (sox
// resamples flite's 16 kHz). PocketSphinx recognises flite's voices; it does not
// recognise espeak-ng's. Empty, with `error` set, when flite or sox fails. `text`
// goes through the shell inside single quotes, so it must hold none.
inline std::vector<std::int16_t> fliteSpeech(const std::string& text, int rate,
                                             std::string& error) {
    const std::string command =
        "flite -voice slt -t '" + text +
        "' -o /dev/stdout | sox -q -t wav - -t raw -e signed -b 16 -c 1 -r " +
        std::to_string(rate) + " - 2>/dev/null";
    std::vector<std::int16_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        error = "cannot run flite";
        return out;
    }
    std::int16_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, sizeof chunk[0], 4096, pipe)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
    }
    if (pclose(pipe) != 0 || out.empty()) {
        error = "flite | sox made no speech for '" + text + "'";
        out.clear();
    }
    return out;
}

}  // namespace ondrel::test
