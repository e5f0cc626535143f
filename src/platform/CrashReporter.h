#pragma once

#include <string>

namespace ondrel::platform {

// Writes a report when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) or of an uncaught exception, then lets it end exactly as it
// would have without us: the signal's default action, so the exit status and the
// core dump stay what the system makes of them. Nothing is sent anywhere.
//
// A report holds the program, its version, its pid, when it started and when it
// crashed, the signal or the exception (its type and what()), and a backtrace of
// function names and addresses: never the contents of memory, so no token can get
// into it. Reports go to $XDG_STATE_HOME/ondrel/crashes/ (~/.local/state when that
// is not set), a folder only the user can read, one file per crashed process:
// crash-<start time, UTC>-<pid>.txt, mode 0600.
//
// A fatal signal leaves nothing safe to call but a handful of system calls, so
// everything else happens in start(): the report file is opened there (and stays
// empty while nothing goes wrong), the fixed lines are formatted there, and
// backtrace() is called once there, since its first call loads the unwinder. The
// signal handler only writes, reads the clock, takes the backtrace, puts the
// default action back and raises the signal again.
//
// The empty file of a process that ends normally is removed at exit; that of one
// that ended without exit handlers (killed, _exit) by the next start. A fault after
// the exit handlers have run (late in static teardown) goes unreported.
class CrashReporter {
public:
    // Installs the handlers for the whole process. `version` is written into every
    // report.
    //
    // crashOnExceptions (the registered default "NSApplicationCrashOnExceptions"):
    // when true, an uncaught exception ends the process through our terminate
    // handler, which records the exception's type and what() before the standard
    // library's own handler prints it and aborts; the abort that follows is not
    // reported a second time. When false, std::terminate is left alone: the process
    // still ends (C++ cannot continue past an uncaught exception) and the report
    // shows only the SIGABRT of the abort.
    //
    // False, after one log line, when the folder or the file cannot be made; the
    // program runs on without crash reports. Call once, from the main thread,
    // early; a later call does nothing and returns the first call's result.
    //
    // The handlers run on the thread that crashed: the signal handler in signal
    // context, the terminate handler as an ordinary call from std::terminate.
    static bool start(const std::string& version, bool crashOnExceptions);

    // $XDG_STATE_HOME/ondrel/crashes, or ~/.local/state/ondrel/crashes; empty when
    // neither variable gives an absolute folder.
    static std::string reportDirectory();
};

}  // namespace ondrel::platform
