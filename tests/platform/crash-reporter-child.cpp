// The child process of the crash reporter's tests. It keeps a fake token in its
// Secret Store, on its heap and in its environment (ONDREL_TEST_FAKE_TOKEN), starts
// the crash reporter, says "started 1" (or 0), and then ends as its argument says:
//
//   crash-reporter-child MODE [--exceptions-left-alone]
//
//   segfault    writes to a page it may not touch
//   overflow    recurses until the stack runs out
//   throw       throws an exception nobody catches
//   terminate   calls std::terminate without an exception
//   exit        says "running on" and returns 0 from main
//   quick-exit  says "running on" and ends with _Exit(0), past every exit handler
//
// --exceptions-left-alone starts the reporter with crashOnExceptions false.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/CrashReporter.h"
#include "platform/SecretStore.h"
#include "support/FakeSecretStore.h"

namespace {
volatile int deepest = std::numeric_limits<int>::max();
}

// Exported (the program links with ENABLE_EXPORTS), so that the report's backtrace
// can name them.
extern "C" {

[[gnu::noinline]] void ondrelTestSegfault() {
    // A page nobody may touch rather than a null pointer, which the undefined
    // behaviour sanitizer would stop before the fault.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

[[gnu::noinline]] int ondrelTestOverflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth < deepest ? ondrelTestOverflow(depth + 1) + frame[0] : 0;
}

[[gnu::noinline]] void ondrelTestThrow() {
    throw std::runtime_error("the child's uncaught exception");
}

[[gnu::noinline]] void ondrelTestTerminate() {
    // Called through a pointer that is not known never to return, with work after
    // it, so that the call is no jump and its return address lies in this function.
    void (*volatile end)() = std::terminate;
    end();
    deepest = 0;
}
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODE [--exceptions-left-alone]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const bool crashOnExceptions = !(argc > 2 && std::string(argv[2]) == "--exceptions-left-alone");
    // A core dump, if the system makes one, lands in the test's scratch folder.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        [[maybe_unused]] const int moved = chdir(state);
    }
    const char* token = std::getenv("ONDREL_TEST_FAKE_TOKEN");
    auto secrets = std::make_shared<ondrel::test::FakeSecretStore>();
    secrets->set("auth_token", QString::fromUtf8(token != nullptr ? token : ""));
    secrets->set("refresh_token", QString::fromUtf8(token != nullptr ? token : ""));
    ondrel::platform::SecretStore::setCurrent(secrets);
    const std::string onTheHeap = secrets->get("auth_token").value_or(QString()).toStdString();

    const bool started = ondrel::platform::CrashReporter::start("9.8.7-test", crashOnExceptions);
    std::printf("started %d\n", started ? 1 : 0);
    std::fflush(stdout);

    if (mode == "segfault") {
        ondrelTestSegfault();
    } else if (mode == "overflow") {
        ondrelTestOverflow(0);
    } else if (mode == "throw") {
        ondrelTestThrow();
    } else if (mode == "terminate") {
        ondrelTestTerminate();
    }
    std::printf("running on with %zu bytes of token\n", onTheHeap.size());
    std::fflush(stdout);
    if (mode == "quick-exit") {
        std::_Exit(0);
    }
    return 0;
}
