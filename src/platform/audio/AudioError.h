#pragma once

#include <string>

namespace ondrel::platform {

// What went wrong in an audio operation. `description` names the failing step and
// its cause for the log; `localizedDescription` is the short sentence a person
// would be shown.
struct AudioError {
    std::string description;
    std::string localizedDescription;
};

}  // namespace ondrel::platform
