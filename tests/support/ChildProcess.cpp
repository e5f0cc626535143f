/*
 * Starts a program with its standard output on a pipe, which a reader thread cuts into lines for
 * the waiting methods. The reader and the waiters share the lines and the end-of-output flag under
 * one mutex, and one condition variable wakes the waiters for both. Once the exit status has been
 * collected it is kept, and the destructor relies on it to know whether the process is still there
 * to be signalled.
 */
#include "support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace ondrel::test {

namespace {

// Drops the inherited entries that a change names, then appends the changes that carry a value.
// With A=1 and B=2 inherited, the changes "A=3" and "B" leave just A=3.
std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> out;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        bool changed = false;
        for (const auto& change : changes) {
            changed = changed || nameOf(change) == name;
        }
        if (!changed) {
            out.emplace_back(*entry);
        }
    }
    for (const auto& change : changes) {
        if (change.find('=') != std::string::npos) {
            out.push_back(change);
        }
    }
    return out;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments,
                           const std::vector<std::string>& environment) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("ChildProcess: no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : arguments) {
        // These pointers lead into the strings of `arguments`, which therefore must stay unchanged
        // until the spawn call is done.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = changedEnvironment(environment);
    std::vector<char*> envp;
    for (auto& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument has to be a path to the program. It
    // returns an error number, with 0 for success.
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or the reader would never see the end of
    // the output.
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        throw std::runtime_error("ChildProcess: cannot start " + arguments.front());
    }
    output_ = fds[0];
    reader_ = std::thread([this] {
        std::string pending;
        char chunk[4096];
        ssize_t n;
        // A read may stop in the middle of a line, so the rest is held in `pending`: "ab\ncd"
        // followed by "e\n" gives "ab" and "cde".
        while ((n = ::read(output_, chunk, sizeof chunk)) > 0) {
            pending.append(chunk, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                lines_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    });
}

ChildProcess::~ChildProcess() {
    // A status means waitpid has already collected the child, and its pid may by now belong to
    // another process, so it must not be signalled.
    if (!status_) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The reader still uses output_ until it sees the end of the output, so the descriptor is
    // closed only after the join.
    reader_.join();
    close(output_);
}

std::optional<std::string> ChildProcess::waitForLine(const std::string& prefix, std::size_t count,
                                                     std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, limit, [&] {
        std::size_t seen = 0;
        for (const auto& line : lines_) {
            // Each wake-up counts again from the first line, so lines that arrived before the call
            // count too. For "ok 1", "no", "ok 2", the prefix "ok" with count 2 finds "ok 2".
            if (line.rfind(prefix, 0) == 0 && ++seen == count) {
                found = line;
                return true;
            }
        }
        return closed_;
    });
    return found;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::seconds limit) {
    {
        // The output closes when the program ends (or closes it itself).
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [this] { return closed_; })) {
            return std::nullopt;
        }
    }
    int status = 0;
    // A child can be collected only once, so later calls return the stored status. Death by a
    // signal is reported as 128 plus its number, such as 143 for SIGTERM (15).
    if (!status_ && waitpid(pid_, &status, 0) == pid_) {
        waitStatus_ = status;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
}

std::vector<std::string> ChildProcess::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace ondrel::test
