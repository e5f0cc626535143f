/*
 * Checks that Reachability reports usable default routes, sorted into Wi-Fi and WWAN, and
 * announces each change once. The main test needs root: it starts a copy of this program in a new
 * network namespace, where the copy makes interfaces, adds and removes routes with ip, and
 * compares the answers after each step. An environment variable tells the copy which of the two
 * roles it has. The last test only reads the machine's own routes and compares them with what ip
 * prints.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/NetlinkReachability.h"
#include "platform/NotificationCenter.h"
#include "support/ChildProcess.h"
#include "support/MainLoop.h"

namespace ondrel::platform {

using Routes = Reachability::Routes;

// GoogleTest finds this through the namespace of the type, so it has to stand outside the unnamed
// namespace below.
void PrintTo(const Routes& routes, std::ostream* out) {
    *out << "{viaWiFi " << routes.viaWiFi << ", viaWWAN " << routes.viaWWAN << "}";
}

namespace {

// Set in the copy of this program that runs in a namespace of its own, to the
// namespace it was started from: a copy that finds itself still there must not
// touch the machine's interfaces.
constexpr char kOuterNamespace[] = "ONDREL_TEST_OUTER_NET_NAMESPACE";

// The inode behind this link identifies the namespace: two processes in the same one get the same
// number. The result is empty when it cannot be read.
std::string netNamespace() {
    struct stat info {};
    if (::stat("/proc/self/ns/net", &info) != 0) {
        return {};
    }
    return std::to_string(info.st_ino);
}

std::string output(const std::string& command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char chunk[512];
    // A failed popen() leaves pipe null, which gives an empty text. Lines longer than the buffer
    // arrive in pieces and are joined again.
    while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr) {
        text += chunk;
    }
    return text;
}

// Counts the posts of the change notification on the main thread.
struct ChangeCount {
    int posts = 0;
    // The callback holds this, so a ChangeCount must stay where it was made for as long as it
    // observes.
    Observation observation = NotificationCenter::defaultCenter().addObserver(
        Reachability::changedNotification,
        [this](const NotificationCenter::Notification&) { ++posts; });
};

// Must be called only when the variable is set, since the first check reads it. A failed ASSERT
// leaves just this function, and the caller returns right after it.
void followTheRoutesOfThisNamespace() {
    ASSERT_NE(netNamespace(), std::getenv(kOuterNamespace)) << "not in a namespace of its own";
    test::application();
    for (const char* command : {
             "ip tuntap add dev t0 mode tun",
             "ip tuntap add dev wwan0 mode tun",
             "ip link set t0 up",
             "ip link set wwan0 up",
             "ip addr add 10.20.0.1/24 dev t0",
             "ip addr add 10.30.0.1/24 dev wwan0",
         }) {
        ASSERT_EQ(std::system(command), 0) << command;
    }

    NetlinkReachability reach;
    // With WWAN not counted, isReachable() must equal the Wi-Fi answer, which the loop below
    // relies on.
    reach.setReachableOnWWAN(false);
    const NetlinkReachability unstarted;  // reads the table at each question
    ChangeCount changes;
    ASSERT_TRUE(reach.startNotifier());
    ASSERT_TRUE(reach.startNotifier());  // a second start keeps the one notifier
    EXPECT_EQ(reach.routes(), Routes{});

    struct Step {
        const char* command;
        Routes routes;  // the answers afterwards
        bool changes;   // whether they differ from the step before
    };
    // None of the first four is a usable default route; the fifth step would
    // show any of them as a route via Wi-Fi.
    const Step steps[] = {
        {"ip route add default dev t0 table 100", {}, false},
        {"ip route add 10.99.0.0/16 dev t0", {}, false},
        {"ip route add unreachable default metric 100", {}, false},
        {"ip -6 route add blackhole default metric 2000", {}, false},
        {"ip route add default dev wwan0", {false, true}, true},
        {"ip route del default dev wwan0", {}, true},
        {"ip route add default dev t0", {true, false}, true},
        {"ip route del default dev t0", {}, true},
        {"ip -6 route add default dev t0", {true, false}, true},
        {"ip -6 route del default dev t0", {}, true},
        {"ip -6 route add default dev wwan0", {false, true}, true},
        {"ip -6 route del default dev wwan0", {}, true},
        {"ip route add default nexthop dev t0 nexthop dev wwan0", {true, true}, true},
        {"ip link set t0 down", {false, true}, true},
        {"ip link set t0 up", {true, true}, true},
        {"ip route del default", {}, true},
    };
    int expectedPosts = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        ASSERT_EQ(std::system(step.command), 0);
        // A step without a change is not waited for. If it did cause a post, the count would be
        // too high at the next step that has one.
        if (!step.changes) {
            continue;
        }
        ++expectedPosts;
        // Waits for the post and the answer together. The count is compared with >= so that a
        // surplus post ends the wait and is then caught by the exact comparison below.
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return changes.posts >= expectedPosts && reach.routes() == step.routes; }, 1000))
            << "answers " << testing::PrintToString(reach.routes()) << " after " << changes.posts
            << " posts";
        EXPECT_EQ(changes.posts, expectedPosts);
        EXPECT_EQ(unstarted.routes(), step.routes);
        EXPECT_EQ(reach.isReachable(), step.routes.viaWiFi);
        EXPECT_EQ(reach.isReachableViaWiFi(), step.routes.viaWiFi);
        EXPECT_EQ(reach.isReachableViaWWAN(), step.routes.viaWWAN);
        // Only with a route via WWAN alone does the switch decide the answer, so it is turned on
        // here and off again for the steps that follow.
        if (step.routes == Routes{false, true}) {
            reach.setReachableOnWWAN(true);
            EXPECT_TRUE(reach.isReachable());
            reach.setReachableOnWWAN(false);
        }
    }
}

TEST(NetlinkReachability, FollowsTheDefaultRoutesInANetworkNamespaceOfItsOwn) {
    // Both processes run this same test; the variable is set only in the copy, which does the real
    // work and reports through its exit status.
    if (std::getenv(kOuterNamespace) != nullptr) {
        followTheRoutesOfThisNamespace();
        return;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a network namespace and its interfaces needs root";
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The filter limits the copy to this one test. netNamespace() is evaluated here, before
    // unshare, so it names the namespace being left.
    test::ChildProcess child(
        {"/usr/bin/unshare", "-n", "/usr/bin/env",
         std::string(kOuterNamespace) + "=" + netNamespace(),
         std::string(self, static_cast<std::size_t>(length)),
         std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    const std::optional<int> status = child.waitForExit();
    ASSERT_TRUE(status.has_value()) << "the copy in the namespace did not end";
    std::string lines;
    bool ran = false;
    // The "[ RUN" line shows that the copy got as far as starting the test. Without it the
    // namespace could not be made, which is a skip; with it a non-zero exit is a failure.
    for (const auto& line : child.lines()) {
        lines += line + "\n";
        ran = ran || line.starts_with("[ RUN");
    }
    if (!ran) {
        GTEST_SKIP() << "unshare -n could not make a network namespace (exit " << *status << ")";
    }
    EXPECT_EQ(*status, 0) << lines;
}

// What ip(8) says of this machine's own default routes: whether one leaves by an
// interface that is up.
bool ipShowsAUsableDefaultRoute() {
    std::istringstream routes(output("ip route show default; ip -6 route show default"));
    for (std::string line; std::getline(routes, line);) {
        // Unicast routes print no type; "default" and the "nexthop" lines under it
        // name their interface after "dev".
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != "default" && first != "nexthop") {
            continue;
        }
        // In "default dev wwan0 scope link" the first word is already taken; the loop meets "dev"
        // and reads wwan0 into word.
        for (std::string word; words >> word;) {
            if (word == "dev" && words >> word) {
                const std::string link = output("ip -o link show dev " + word);
                // The text is cut at the first '>' so that only the flags are searched. In
                // <BROADCAST,UP,LOWER_UP> the match is ",UP"; LOWER_UP alone does not count, as an
                // underscore stands before its UP.
                const auto flags = link.substr(0, link.find('>'));
                if (flags.find("<UP") != std::string::npos ||
                    flags.find(",UP") != std::string::npos) {
                    return true;
                }
            }
        }
    }
    return false;
}

TEST(NetlinkReachability, ReportsTheMachinesOwnDefaultRoute) {
    test::application();
    const bool expected = ipShowsAUsableDefaultRoute();
    auto reach = Reachability::forInternetConnection();
    // The output of ip is not sorted into Wi-Fi and WWAN, so the two answers are joined before the
    // comparison.
    const auto anyRoute = [&] {
        const Routes now = reach->routes();
        return now.viaWiFi || now.viaWWAN;
    };
    EXPECT_EQ(anyRoute(), expected) << "before the notifier starts";
    ASSERT_TRUE(reach->startNotifier());
    // The main loop does not run in between, so the answer must be complete as soon as
    // startNotifier() returns.
    EXPECT_EQ(anyRoute(), expected) << "with the notifier running";
}

}  // namespace
}  // namespace ondrel::platform
