#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace ondrel::test {

// Sends standard output to /dev/null while it lives, for benchmarks: the client
// writes several log lines per frame, which would bury the report (writing them is
// still measured).
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

}  // namespace ondrel::test
