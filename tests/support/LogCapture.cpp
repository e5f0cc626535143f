#include "support/LogCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace ondrel::test {

LogCapture::LogCapture() {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("LogCapture: no pipe");
    }
    savedStdout_ = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    pipeRead_ = fds[0];
    reader_ = std::thread([this] { read(); });
}

LogCapture::~LogCapture() {
    std::fflush(stdout);
    // Putting the real standard output back closes the pipe's last writer, which
    // ends the reader.
    dup2(savedStdout_, STDOUT_FILENO);
    reader_.join();
    close(pipeRead_);
    close(savedStdout_);
}

void LogCapture::read() {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(pipeRead_, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        [[maybe_unused]] const ssize_t written =
            ::write(savedStdout_, chunk, static_cast<size_t>(n));
        pending.append(chunk, static_cast<size_t>(n));
        std::size_t end;
        std::lock_guard lock(mutex_);
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
}

bool LogCapture::waitForLine(const std::string& prefix, std::size_t count,
                             std::chrono::seconds limit) {
    std::fflush(stdout);
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        std::size_t n = 0;
        for (const auto& line : lines_) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n >= count;
    });
}

namespace {
constexpr char kSyncMarker[] = "-- log capture sync ";
}

void LogCapture::sync() {
    static std::atomic<int> next{0};
    const std::string marker = kSyncMarker + std::to_string(++next);
    std::fprintf(stdout, "%s\n", marker.c_str());
    waitForLine(marker);
}

std::vector<std::string> LogCapture::lines() {
    std::fflush(stdout);
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::linesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

std::size_t LogCapture::countStartingWith(const std::string& prefix) {
    return linesStartingWith(prefix).size();
}

bool LogCapture::anyLineContains(const std::string& text) {
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string LogCapture::text() {
    sync();
    std::string out;
    for (const auto& line : lines()) {
        if (line.rfind(kSyncMarker, 0) != 0) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

}  // namespace ondrel::test
