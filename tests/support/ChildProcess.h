#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::test {

// A program run by a test, with its standard output collected line by line. It is
// killed (SIGTERM) if it still runs when this goes.
class ChildProcess {
public:
    // `environment` changes the test's own environment for the program: "NAME=value"
    // sets a variable, a bare "NAME" removes it.
    explicit ChildProcess(std::vector<std::string> arguments,
                          const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The count-th line that starts with prefix, waiting for it within the limit.
    std::optional<std::string> waitForLine(const std::string& prefix, std::size_t count = 1,
                                           std::chrono::seconds limit = std::chrono::seconds(20));
    // The exit status once the program has ended, within the limit.
    std::optional<int> waitForExit(std::chrono::seconds limit = std::chrono::seconds(60));
    // The status as waitpid gave it, for WIFSIGNALED and the like; after waitForExit.
    std::optional<int> waitStatus() const { return waitStatus_; }
    pid_t pid() const { return pid_; }
    std::vector<std::string> lines();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
    std::optional<int> status_;
    std::optional<int> waitStatus_;
};

}  // namespace ondrel::test
