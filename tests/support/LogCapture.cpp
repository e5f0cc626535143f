/*
 * Swaps the standard output descriptor for a pipe and lets a reader thread copy what arrives to
 * the real output while splitting it into lines. The lines gather in lines_ under mutex_, and
 * changed_ wakes waiters after each read. Queries flush stdio first and then work on a copy or
 * under the lock. Only sync(), and text() through it, makes sure that earlier output has got
 * through the pipe.
 */
#include "support/LogCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ondrel::test {

LogCapture::LogCapture() {
    // Text buffered before the capture still belongs to the real output; unflushed, it would end
    // up in the pipe.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("LogCapture: no pipe");
    }
    savedStdout_ = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Kept, and kept from child processes, to write the end mark with.
    pipeWrite_ = fds[1];
    fcntl(pipeWrite_, F_SETFD, FD_CLOEXEC);
    pipeRead_ = fds[0];
    // Started last, because read() uses the descriptors set above.
    reader_ = std::thread([this] { read(); });
}

namespace {
constexpr char kEndMarker[] = "-- log capture end --";
}

LogCapture::~LogCapture() {
    // Flushed while standard output is still the pipe, so the last buffered lines are captured
    // ahead of the mark.
    std::fflush(stdout);
    dup2(savedStdout_, STDOUT_FILENO);
    // Child processes started meanwhile (the web engine's) may hold the pipe as
    // their standard output, so its end never comes by itself: the reader stops at
    // this mark instead.
    const std::string mark = std::string("\n") + kEndMarker + "\n";
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite_, mark.data(), mark.size());
    close(pipeWrite_);
    // The reader uses both pipeRead_ and savedStdout_, so they are closed only after it has ended.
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
        // Passed on as it comes, but for the end mark.
        const std::string_view passed(chunk, static_cast<size_t>(n));
        const std::size_t mark = passed.find(kEndMarker);
        const std::size_t shown = mark == std::string_view::npos ? passed.size() : mark;
        [[maybe_unused]] const ssize_t written = ::write(savedStdout_, chunk, shown);
        pending.append(chunk, static_cast<size_t>(n));
        std::size_t end;
        bool ended = false;
        std::lock_guard lock(mutex_);
        // Only whole lines are stored: after "ab\ncd" the list gains "ab", and "cd" waits in
        // pending for its newline.
        while (!ended && (end = pending.find('\n')) != std::string::npos) {
            ended = pending.compare(0, end, kEndMarker) == 0;
            if (!ended) {
                lines_.push_back(pending.substr(0, end));
            }
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
        if (ended) {
            break;
        }
    }
}

bool LogCapture::waitForLine(const std::string& prefix, std::size_t count,
                             std::chrono::seconds limit) {
    std::fflush(stdout);
    std::unique_lock lock(mutex_);
    // Counts over all lines since the capture began, not since this call: with count 2 and one
    // match already stored, one more is enough.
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
    // The number grows across the whole process, and a smaller number never starts with a larger
    // one, so the prefix match cannot be met by an earlier marker.
    const std::string marker = kSyncMarker + std::to_string(++next);
    std::fprintf(stdout, "%s\n", marker.c_str());
    waitForLine(marker);
}

// Returns a copy, as the reader may append at any moment. Lines still in the pipe are not in it;
// call sync() first when that matters.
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
        // The markers of sync() are stored like other lines and are left out here.
        if (line.rfind(kSyncMarker, 0) != 0) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

}  // namespace ondrel::test
