/*
 * Checks that NotificationCenter delivers a post to the observers of that name, in the order they
 * registered, on the thread that posts. An observer stays registered through the Observation that
 * addObserver() returns, and resetting it ends the delivery. The center made by each test is
 * declared before its observations, so it outlives them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/NotificationCenter.h"

namespace ondrel::platform {
namespace {

using Notification = NotificationCenter::Notification;

TEST(NotificationCenterTest, ObserversHearEveryPostOfTheirNameInOrder) {
    NotificationCenter center;
    std::vector<std::string> heard;
    auto first = center.addObserver("ShortCutPress", [&](const Notification& n) {
        heard.push_back("first " + n.object.toMap().value("hello").toString().toStdString());
    });
    auto second = center.addObserver("ShortCutPress", [&](const Notification& n) {
        EXPECT_EQ(n.name, QStringLiteral("ShortCutPress"));
        heard.push_back("second");
    });
    auto other = center.addObserver("kNetworkReachabilityChangedNotification",
                                    [&](const Notification&) { heard.push_back("other"); });

    center.post("ShortCutPress", QVariantMap{{"hello", "hello"}});
    center.post("Unobserved");
    // The post to "Unobserved" leaves no trace, and the observer of the other name stays silent.
    EXPECT_EQ(heard, (std::vector<std::string>{"first hello", "second"}));

    first.reset();
    center.post("ShortCutPress");
    EXPECT_EQ(heard.back(), "second");
    // Two entries from the first post and one from the last, which only the second observer still
    // hears.
    EXPECT_EQ(heard.size(), 3u);
}

TEST(NotificationCenterTest, ObserversRunOnThePostingThreadAndMayChangeTheObservers) {
    NotificationCenter center;
    std::thread::id heardOn;
    Observation late;
    int lateCalls = 0;
    auto observer = center.addObserver("name", [&](const Notification&) {
        heardOn = std::this_thread::get_id();
        // Registering from inside a call must not deadlock; it hears the next post.
        late = center.addObserver("name", [&](const Notification&) { ++lateCalls; });
    });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("name");
    }).join();
    // The join above has ended the posting thread, so both ids can be read without a lock.
    EXPECT_EQ(heardOn, poster);
    EXPECT_EQ(lateCalls, 0);
    // The observer runs again and assigns a new registration to late while this post is being
    // delivered, yet exactly one late call must be counted.
    center.post("name");
    EXPECT_EQ(lateCalls, 1);
}

TEST(NotificationCenterTest, DefaultCenterIsOneForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "ShortCutPress", [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().post("ShortCutPress");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ondrel::platform
