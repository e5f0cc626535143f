#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ondrel::platform {

void log(std::string_view line) {
    static std::mutex mutex;
    std::string out;
    out.reserve(line.size() + 1);
    for (char c : line) {
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    out.push_back('\n');
    std::lock_guard lock(mutex);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace ondrel::platform
