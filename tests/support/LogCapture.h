#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::test {

// Catches what the process writes to standard output (where the log lines go)
// while it exists, passing it on to the real standard output as well, so a test
// can wait for a log line and look at all of them. One at a time per process.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Waits, not longer than the limit, until `count` lines starting with prefix
    // have been written; false on the time-out.
    bool waitForLine(const std::string& prefix, std::size_t count = 1,
                     std::chrono::seconds limit = std::chrono::seconds(20));
    // Returns once everything written before it has been read, so that counting
    // lines afterwards also sees those that were not waited for.
    void sync();
    std::vector<std::string> lines();
    std::vector<std::string> linesStartingWith(const std::string& prefix);
    std::size_t countStartingWith(const std::string& prefix);
    bool anyLineContains(const std::string& text);
    // Everything written so far, one line after another; waits for the reader to
    // catch up first.
    std::string text();
    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }

private:
    void read();

    int savedStdout_ = -1;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace ondrel::test
