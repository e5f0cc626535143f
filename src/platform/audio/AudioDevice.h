#pragma once

#include <string>

namespace ondrel::platform {

// One audio device as the system lists it. `id` is stable while the device is
// attached; `description` is what a person would recognise.
struct AudioDevice {
    enum class Mode { Input, Output };

    std::string id;
    std::string description;
    Mode mode = Mode::Input;

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

}  // namespace ondrel::platform
