// The ondrel program as a process, signed in, against the fake assistant service on
// loopback. Run inside the test desktop (tray, keyring, sound server, microphone):
//
//   scripts/test-env build/main/bin/app_bench
//
//   BM_IdleMemory: the resident memory of ondrel and every process it started (the
//     web engine's included) once it has started up, signed in, with nothing shown.
//     Target: under 80 MB. Each process's share is printed once, to see where it goes.
//   BM_ShortcutToFirstAudioFrame: from the press of Super+F1 to the fake service
//     receiving the turn's first audio request; 200 ms of it is the delay before
//     listening starts. Target: under 350 ms.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/SecretServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/LocalServices.h"
#include "support/MicFeeder.h"

namespace {

using ondrel::test::ChildProcess;
using ondrel::test::LocalServices;
using Clock = std::chrono::steady_clock;

// A field of /proc/PID/status or smaps_rollup, in kB; 0 when absent.
long kilobytes(const QString& file, const QByteArray& field) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field + ":")) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

struct ProcessMemory {
    pid_t pid;
    QString name;
    long rssKb;
    long pssKb;
};

// `root` and all its descendants, from the parent links in /proc.
std::vector<ProcessMemory> processTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The name is in parentheses and may hold spaces; the parent follows it.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        children.emplace(after.value(1).toInt(), pid);
    }
    std::vector<ProcessMemory> tree;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const QString dir = "/proc/" + QString::number(pid);
        QFile comm(dir + "/comm");
        comm.open(QIODevice::ReadOnly);
        tree.push_back({pid, QString::fromUtf8(comm.readAll()).trimmed(),
                        kilobytes(dir + "/status", "VmRSS"),
                        kilobytes(dir + "/smaps_rollup", "Pss")});
        for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
            pending.push_back(it->second);
        }
    }
    return tree;
}

// Settings and keyring as a signed-in user's with a token good for an hour.
void signIn(const LocalServices& services) {
    ondrel::platform::SecretServiceStore secrets;
    secrets.set("auth_token", "bench-access-token");
    secrets.set("refresh_token", "bench-refresh-token");
    ondrel::platform::UserDefaults settings(services.settingsFile());
    settings.setBool("logged_in", true);
    settings.setDate("expires_in", QDateTime::currentDateTimeUtc().addSecs(3600));
    settings.setBool("isFirstTime", true);
}

void BM_IdleMemory(benchmark::State& state) {
    static bool printed = false;
    double totalMb = 0;
    double pssMb = 0;
    double mainMb = 0;
    for (auto _ : state) {
        LocalServices services;
        if (!services.error().empty()) {
            state.SkipWithError(services.error().c_str());
            return;
        }
        signIn(services);
        auto ondrel = services.startOndrel();
        if (!ondrel->waitForLine("Not First Time")) {
            state.SkipWithError("ondrel did not start");
            return;
        }
        // What start-up set going (the token check, the tray's embedding) settles.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto tree = processTree(ondrel->pid());
        long rss = 0;
        long pss = 0;
        for (const auto& p : tree) {
            rss += p.rssKb;
            pss += p.pssKb;
            if (!printed) {
                std::fprintf(stderr, "  %-20s pid %6d  RSS %7.1f MB  PSS %7.1f MB\n",
                             qPrintable(p.name), p.pid, p.rssKb / 1024.0, p.pssKb / 1024.0);
            }
        }
        printed = true;
        totalMb = rss / 1024.0;
        pssMb = pss / 1024.0;
        mainMb = tree.front().rssKb / 1024.0;
        state.counters["processes"] = static_cast<double>(tree.size());
    }
    state.counters["rss_total_MB"] = totalMb;
    state.counters["pss_total_MB"] = pssMb;
    state.counters["rss_ondrel_MB"] = mainMb;
}
BENCHMARK(BM_IdleMemory)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

bool pressSuperF1() {
    return QProcess::execute("xdotool", {"key", "super+F1"}) == 0;
}

std::size_t linesStartingWith(ChildProcess& process, const std::string& prefix) {
    std::size_t count = 0;
    for (const auto& line : process.lines()) {
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

void BM_ShortcutToFirstAudioFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString reply = dir.filePath("reply.mp3");
    // A short reply, so that each turn is over soon.
    if (QProcess::execute("sox", {"-n", "-r", "16000", "-c", "1", "-C", "32", reply, "synth",
                                  "0.3", "sine", "440"}) != 0) {
        state.SkipWithError("sox could not make the reply");
        return;
    }
    LocalServices services(3, reply.toStdString());
    if (!services.error().empty()) {
        state.SkipWithError(services.error().c_str());
        return;
    }
    signIn(services);
    ondrel::test::MicFeeder microphone("what time is it", 0.5);
    if (!microphone.ok()) {
        state.SkipWithError(microphone.error().c_str());
        return;
    }
    auto ondrel = services.startOndrel();
    if (!ondrel->waitForLine("Not First Time")) {
        state.SkipWithError("ondrel did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ChildProcess& assistant = services.assistant();
    for (auto _ : state) {
        const std::size_t turns = linesStartingWith(assistant, "replied");
        const std::size_t frames = linesStartingWith(assistant, "audio ");
        const auto pressed = Clock::now();
        if (!pressSuperF1()) {
            state.SkipWithError("xdotool failed");
            return;
        }
        if (!assistant.waitForLine("audio ", frames + 1, std::chrono::seconds(10))) {
            state.SkipWithError("no audio reached the service");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pressed).count());
        // Let the turn end and its reply play, then close the window for the next.
        if (!assistant.waitForLine("replied", turns + 1, std::chrono::seconds(20))) {
            state.SkipWithError("the turn did not end");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        pressSuperF1();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}
BENCHMARK(BM_ShortcutToFirstAudioFrame)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
