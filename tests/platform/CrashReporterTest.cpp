// The crash reporter in a child process of its own (crash-reporter-child), which
// dies or ends the way each case asks, with a fake token in its Secret Store, on
// its heap and in its environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace ondrel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kToken[] = "ya29.fake-token-that-must-stay-out-4c1e";

std::string child() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "crash-reporter-child").string();
}

std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

unsigned permissionsOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// One scratch state folder per test; the child gets it as XDG_STATE_HOME.
class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    fs::path state() const { return scratch.filePath("state").toStdString(); }
    fs::path reports() const { return state() / "ondrel" / "crashes"; }

    // Runs the child to its end; its lines, its wait status and its pid.
    struct Run {
        std::vector<std::string> lines;
        int status = 0;
        pid_t pid = 0;
    };
    Run run(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), child());
        environment.push_back("XDG_STATE_HOME=" + state().string());
        environment.push_back(std::string("ONDREL_TEST_FAKE_TOKEN=") + kToken);
        ChildProcess process(arguments, environment);
        Run result;
        result.pid = process.pid();
        EXPECT_TRUE(process.waitForExit().has_value());
        result.status = process.waitStatus().value_or(-1);
        result.lines = process.lines();
        return result;
    }

    QTemporaryDir scratch;
};

struct CrashCase {
    const char* name;
    std::vector<std::string> arguments;
    int signal;         // the one the child dies of, as without the reporter
    const char* cause;  // the report's line that says why
    const char* where;  // a function the backtrace must pass through
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class Crashes : public CrashReporterTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(Crashes, LeaveOneReportOnlyTheUserCanReadAndEndAsWithoutIt) {
    const CrashCase& c = GetParam();
    const Run child = run(c.arguments);
    ASSERT_THAT(child.lines, ::testing::Contains("started 1"));
    EXPECT_THAT(child.lines, Not(::testing::Contains(HasSubstr("running on"))));
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), c.signal);

    const auto files = filesIn(state());
    ASSERT_EQ(files.size(), 1u);
    const fs::path& report = files[0];
    EXPECT_EQ(report.parent_path(), reports());
    EXPECT_THAT(report.filename().string(), ContainsRegex("^crash-[0-9]{8}T[0-9]{6}Z-" +
                                                          std::to_string(child.pid) + "\\.txt$"));
    EXPECT_EQ(permissionsOf(report), 0600u);
    EXPECT_EQ(permissionsOf(reports()), 0700u);

    const std::string text = readFile(report);
    EXPECT_THAT(text, HasSubstr("Program: crash-reporter-child\n"));
    EXPECT_THAT(text, HasSubstr("Version: 9.8.7-test\n"));
    EXPECT_THAT(text, HasSubstr("Process: " + std::to_string(child.pid) + "\n"));
    EXPECT_THAT(text,
                ContainsRegex("Crashed: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\n"));
    EXPECT_THAT(text, HasSubstr(std::string("\n") + c.cause + "\n"));
    // Exactly one cause: the abort that ends an exception's report adds none.
    EXPECT_EQ(occurrences(text, "\nSignal: ") + occurrences(text, "\nException: "), 1u) << text;
    const std::size_t backtrace = text.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << text;
    EXPECT_THAT(text.substr(backtrace), HasSubstr(std::string("(") + c.where + "+0x")) << text;
    EXPECT_THAT(text, Not(HasSubstr(kToken)));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Crashes,
    ::testing::Values(
        CrashCase{"Segfault", {"segfault"}, SIGSEGV, "Signal: SIGSEGV (11)", "ondrelTestSegfault"},
        CrashCase{
            "StackOverflow", {"overflow"}, SIGSEGV, "Signal: SIGSEGV (11)", "ondrelTestOverflow"},
        CrashCase{"UncaughtException",
                  {"throw"},
                  SIGABRT,
                  "Exception: std::runtime_error: the child's uncaught exception",
                  "ondrelTestThrow"},
        CrashCase{"TerminateWithoutException",
                  {"terminate"},
                  SIGABRT,
                  "Exception: none (std::terminate was called without an exception)",
                  "ondrelTestTerminate"},
        // Without crashOnExceptions the standard library's terminate aborts on its
        // own, and the report sees only the signal.
        CrashCase{"UncaughtExceptionLeftAlone",
                  {"throw", "--exceptions-left-alone"},
                  SIGABRT,
                  "Signal: SIGABRT (6)",
                  "ondrelTestThrow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashReporterTest, NormalEndsLeaveNoReport) {
    // Returning from main removes the unused file at exit.
    Run child = run({"exit"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    EXPECT_TRUE(fs::is_directory(reports()));
    EXPECT_TRUE(filesIn(state()).empty());

    // An end past the exit handlers leaves it empty; the next start removes it.
    child = run({"quick-exit"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    const auto left = filesIn(state());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::file_size(left[0]), 0u);
    run({"exit"});
    EXPECT_TRUE(filesIn(state()).empty());
}

TEST_F(CrashReporterTest, WithoutAnAbsoluteXdgStateHomeReportsGoUnderHome) {
    // Unset, and relative, which the XDG rules say to ignore.
    const char* cases[] = {"XDG_STATE_HOME", "XDG_STATE_HOME=relative/state"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        const fs::path home = scratch.filePath(QString("home%1").arg(i)).toStdString();
        ChildProcess process(
            {child(), "segfault"},
            {"HOME=" + home.string(), cases[i], std::string("ONDREL_TEST_FAKE_TOKEN=") + kToken});
        ASSERT_TRUE(process.waitForExit().has_value());
        EXPECT_EQ(filesIn(home / ".local/state/ondrel/crashes").size(), 1u);
    }
}

TEST_F(CrashReporterTest, AFolderThatCannotBeMadeIsOneLineAndTheProgramRunsOn) {
    // A file where the state folder should be.
    const fs::path file = scratch.filePath("state").toStdString();
    std::ofstream(file) << "not a folder";
    const Run child = run({"exit"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    ASSERT_EQ(child.lines.size(), 3u) << ::testing::PrintToString(child.lines);
    EXPECT_THAT(child.lines[0],
                ContainsRegex("^Crash reports are off: cannot make .*/state/ondrel/crashes: "));
    EXPECT_EQ(child.lines[1], "started 0");
    EXPECT_THAT(child.lines[2], HasSubstr("running on"));
}

}  // namespace
}  // namespace ondrel::test
