/*
 * Swaps standard output for a pipe and collects what was written, then puts the original
 * descriptor back and replays the text there.
 */
#include "support/signin/LogCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ondrel::test {

LogCapture::LogCapture() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    // Text buffered before the capture must reach the old output, not the pipe.
    std::fflush(stdout);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    readEnd_ = fds[0];
    ::fcntl(readEnd_, F_SETFL, ::fcntl(readEnd_, F_GETFL) | O_NONBLOCK);
}

LogCapture::~LogCapture() {
    if (readEnd_ < 0) {
        return;
    }
    text();
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    ::close(readEnd_);
    // Keep the lines in the test's own output for whoever reads a failure.
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    std::fflush(stdout);
}

const std::string& LogCapture::text() {
    if (readEnd_ >= 0) {
        std::fflush(stdout);
        char buffer[4096];
        ssize_t n;
        // The write end stays open, so only the non-blocking mode ends this loop once the pipe is
        // empty.
        while ((n = ::read(readEnd_, buffer, sizeof buffer)) > 0) {
            text_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return text_;
}

}  // namespace ondrel::test
