#include "platform/CrashReporter.h"

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/Log.h"

namespace ondrel::platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr const char* kSignalNames[] = {"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"};
constexpr int kBacktraceDepth = 64;
// An uncaught exception's what() may be long; the report needs its start.
constexpr std::size_t kLongestWhat = 2000;

// What the handlers need, made in start() and never freed, as a handler may run
// during static teardown.
struct Reporter {
    int fd = -1;
    pid_t pid = 0;
    std::string path;
    std::string header;  // the lines that do not depend on the crash
    std::string signalLines[std::size(kFatalSignals)];
    std::terminate_handler previousTerminate = nullptr;
    struct sigaction defaultAction {};
    void* alternateStack = nullptr;
};

std::atomic<Reporter*> installed{nullptr};
// Set by whichever handler begins a report first: one report per process, also
// when a second thread crashes meanwhile or the abort of our terminate handler
// arrives as SIGABRT.
std::atomic<bool> reportBegun{false};
static_assert(std::atomic<Reporter*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handlers need atomics that take no lock");

// --- async-signal-safe pieces --------------------------------------------------------

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// "2027-03-04T05:06:07Z", or "20270304T050607Z" when compact, for a UTC time in
// seconds; plain arithmetic, so a signal handler may use it.
std::string_view formatUtc(std::int64_t seconds, bool compact, char (&out)[32]) {
    using namespace std::chrono;
    const auto day = floor<days>(sys_seconds(std::chrono::seconds(seconds)));
    const year_month_day date(day);
    const hh_mm_ss clock(sys_seconds(std::chrono::seconds(seconds)) - day);
    std::size_t at = 0;
    const auto put = [&](long value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += static_cast<std::size_t>(width);
    };
    const auto separator = [&](char c) {
        if (!compact) {
            out[at++] = c;
        }
    };
    put(static_cast<int>(date.year()), 4);
    separator('-');
    put(static_cast<long>(static_cast<unsigned>(date.month())), 2);
    separator('-');
    put(static_cast<long>(static_cast<unsigned>(date.day())), 2);
    out[at++] = 'T';
    put(clock.hours().count(), 2);
    separator(':');
    put(clock.minutes().count(), 2);
    separator(':');
    put(clock.seconds().count(), 2);
    out[at++] = 'Z';
    return std::string_view(out, at);
}

std::int64_t secondsNow() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);  // async-signal-safe, unlike time formatting
    return now.tv_sec;
}

void writeReport(const Reporter& reporter, std::string_view cause) {
    char time[32];
    writeAll(reporter.fd, reporter.header);
    writeAll(reporter.fd, "Crashed: ");
    writeAll(reporter.fd, formatUtc(secondsNow(), false, time));
    writeAll(reporter.fd, "\n");
    writeAll(reporter.fd, cause);
    writeAll(reporter.fd, "Backtrace:\n");
    void* frames[kBacktraceDepth];
    const int depth = backtrace(frames, kBacktraceDepth);
    backtrace_symbols_fd(frames, depth, reporter.fd);
}

extern "C" void onFatalSignal(int signal) {
    Reporter* reporter = installed.load(std::memory_order_acquire);
    if (!reportBegun.exchange(true)) {
        for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
            if (kFatalSignals[i] == signal) {
                writeReport(*reporter, reporter->signalLines[i]);
            }
        }
    }
    // The signal is blocked until this handler returns; then the default action
    // takes it, as if we had never been here. A fault that would recur (a bad
    // access) does not get the chance, since the raised signal comes first.
    sigaction(signal, &reporter->defaultAction, nullptr);
    raise(signal);
}

// --- the terminate handler: an ordinary call, where anything may be used ---------------

std::string demangled(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable != nullptr ? readable : name;
    std::free(readable);
    return out;
}

std::string describeCurrentException() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "none (std::terminate was called without an exception)";
    }
    std::string description = demangled(type->name());
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& exception) {
        const std::string_view what = exception.what();
        description += ": " + printableLine(what.substr(0, kLongestWhat));
    } catch (...) {
        // Not a std::exception: its type is all there is to say.
    }
    return description;
}

[[noreturn]] void onTerminate() {
    Reporter* reporter = installed.load(std::memory_order_acquire);
    if (!reportBegun.exchange(true)) {
        writeReport(*reporter, "Exception: " + describeCurrentException() + "\n");
    }
    // The standard library's own handler prints the exception to standard error
    // and aborts, as it would have without us; the SIGABRT is not reported again.
    if (reporter->previousTerminate != nullptr) {
        reporter->previousTerminate();
    }
    std::abort();
}

void removeUnusedReport() {
    const Reporter* reporter = installed.load(std::memory_order_acquire);
    // A child forked without exec runs this too; the file is not its to remove.
    if (!reportBegun.load() && getpid() == reporter->pid) {
        unlink(reporter->path.c_str());
    }
}

// --- start ------------------------------------------------------------------------------

std::string lastError() {
    return std::strerror(errno);
}

// Makes the folder and the missing ones above it, each only for the user, as the
// XDG base directories are. False with errno set when that fails.
bool makeFolder(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The pid in a report's name, crash-<start>-<pid>[-<n>].txt; 0 for other names.
pid_t pidInName(std::string_view name) {
    constexpr std::string_view prefix = "crash-";
    constexpr std::string_view suffix = ".txt";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) {
        return 0;
    }
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return 0;
    }
    name.remove_prefix(dash + 1);
    name = name.substr(0, name.find('-'));
    long pid = 0;
    for (const char c : name) {
        if (c < '0' || c > '9' || pid > 4'194'304) {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return static_cast<pid_t>(pid);
}

// The empty files of processes that ended without their exit handlers.
void removeLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const pid_t pid = pidInName(entry->d_name);
        struct stat info {};
        if (pid <= 0 || fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_size != 0) {
            continue;
        }
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

bool begin(const std::string& version, bool crashOnExceptions) {
    const std::string folder = CrashReporter::reportDirectory();
    if (folder.empty()) {
        log("Crash reports are off: neither XDG_STATE_HOME nor HOME names a folder for them");
        return false;
    }
    if (!makeFolder(folder)) {
        log("Crash reports are off: cannot make " + folder + ": " + lastError());
        return false;
    }
    removeLeftovers(folder);

    auto* reporter = new Reporter;
    reporter->pid = getpid();
    const std::int64_t started = secondsNow();
    char stamp[32];
    const std::string name = "crash-" + std::string(formatUtc(started, true, stamp)) + "-" +
                             std::to_string(reporter->pid);
    // The same pid within one second is a reused one; its report stays.
    for (int n = 1; n <= 9 && reporter->fd < 0; ++n) {
        reporter->path = folder + "/" + name + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
        reporter->fd = open(reporter->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (reporter->fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (reporter->fd < 0) {
        log("Crash reports are off: cannot make a file in " + folder + ": " + lastError());
        delete reporter;
        return false;
    }

    reporter->header =
        "Ondrel crash report\nProgram: " + std::string(program_invocation_short_name) +
        "\nVersion: " + printableLine(version) + "\nProcess: " + std::to_string(reporter->pid) +
        "\nStarted: " + std::string(formatUtc(started, false, stamp)) + "\n";
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        reporter->signalLines[i] = std::string("Signal: ") + kSignalNames[i] + " (" +
                                   std::to_string(kFatalSignals[i]) + ")\n";
    }
    // The first call loads the unwinder, which allocates: not in a signal handler.
    void* frame = nullptr;
    backtrace(&frame, 1);

    // A stack overflow leaves no stack for the handler; the main thread gets one
    // of its own, unless something (a sanitizer) has given it one already.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        const std::size_t size = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
        reporter->alternateStack = std::malloc(size);
        stack_t stack{};
        stack.ss_sp = reporter->alternateStack;
        stack.ss_size = size;
        sigaltstack(&stack, nullptr);
    }

    reporter->defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&reporter->defaultAction.sa_mask);
    installed.store(reporter, std::memory_order_release);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // While a report is written the fatal signals are blocked on its thread: one
    // sent from outside waits, a fault in the handler itself ends the process at
    // once with its default action. A crash of another thread meanwhile ends it at
    // once too, with the report as far as it got.
    for (const int signal : kFatalSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kFatalSignals) {
        sigaction(signal, &action, nullptr);
    }
    if (crashOnExceptions) {
        reporter->previousTerminate = std::set_terminate(onTerminate);
    }
    std::atexit(removeUnusedReport);
    return true;
}

}  // namespace

std::string CrashReporter::reportDirectory() {
    // The XDG base directory rules: a relative path is to be ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/ondrel/crashes";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/ondrel/crashes";
    }
    return {};
}

bool CrashReporter::start(const std::string& version, bool crashOnExceptions) {
    static const bool started = begin(version, crashOnExceptions);
    return started;
}

}  // namespace ondrel::platform
