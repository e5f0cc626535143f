#pragma once

#include <string>

namespace ondrel::test {

// Takes over standard output, where the program's log lines go, for as long as it
// lives, so a test can wait for a line and check that no secret was written.
// Main thread only; keep the volume small (a pipe's buffer), since it is drained
// only when text() is called.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far.
    const std::string& text();
    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }

private:
    int savedStdout_ = -1;
    int readEnd_ = -1;
    std::string text_;
};

}  // namespace ondrel::test
