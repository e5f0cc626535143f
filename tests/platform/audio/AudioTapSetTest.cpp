#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

#include "platform/audio/AudioTapSet.h"
#include "support/LogCapture.h"

namespace ondrel::platform {
namespace {

using namespace std::chrono_literals;

const AudioFormat kMono(AudioFormat::SampleFormat::Int16, 44100, 1);

std::vector<std::int16_t> counting(std::size_t samples) {
    std::vector<std::int16_t> v(samples);
    std::iota(v.begin(), v.end(), std::int16_t{0});
    return v;
}

TEST(AudioTapSet, EveryTapGetsEveryFrameInItsOwnBufferSize) {
    auto taps = AudioTapSet::create(kMono);
    std::vector<std::int16_t> a;
    std::vector<std::int16_t> b;
    auto collect = [](std::vector<std::int16_t>& into) {
        return [&into](const PcmBuffer& buf, std::int64_t) {
            const auto* s = buf.int16ChannelData()[0];
            into.insert(into.end(), s, s + buf.frameLength());
        };
    };
    AudioTap first = taps->install(4410, std::nullopt, collect(a));
    AudioTap second = taps->install(1000, kMono, collect(b));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    {
        test::LogCapture log;
        EXPECT_FALSE(taps->install(4410, AudioFormat(AudioFormat::SampleFormat::Float32, 44100, 1),
                                   collect(a)))
            << "a tap in another format must be refused, the node does not convert";
        EXPECT_FALSE(taps->install(0, std::nullopt, collect(a)));
        log.sync();
        EXPECT_EQ(log.countStartingWith("Audio tap refused: "), 2u) << log.text();
    }

    const auto stream = counting(8820);
    for (std::size_t at = 0; at < stream.size(); at += 300) {
        taps->push(std::as_bytes(
            std::span(stream).subspan(at, std::min<std::size_t>(300, stream.size() - at))));
    }
    EXPECT_EQ(a.size(), 8820u);
    EXPECT_EQ(b.size(), 8000u);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), stream.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), stream.begin()));

    first.remove();
    EXPECT_FALSE(first);
    taps->push(std::as_bytes(std::span(stream)));
    EXPECT_EQ(a.size(), 8820u) << "a removed tap is not called";
    EXPECT_EQ(b.size(), 17000u) << "the 820 frames left over complete the next buffer";
}

// One chunk that holds four buffers: the tap that removes itself at the first
// hears none of the other three.
TEST(AudioTapSet, ATapThatRemovesItselfIsNotCalledAgain) {
    auto taps = AudioTapSet::create(kMono);
    int calls = 0;
    AudioTap tap;
    tap = taps->install(2, std::nullopt, [&](const PcmBuffer&, std::int64_t) {
        ++calls;
        tap.remove();
    });
    const std::int16_t s[8] = {};
    taps->push(std::as_bytes(std::span(s)));
    taps->push(std::as_bytes(std::span(s)));
    EXPECT_EQ(calls, 1);
}

// A tap call in progress on the capture thread while another thread removes the
// tap: the removal returns only after that call has ended, so whatever the tap
// uses may go at once.
TEST(AudioTapSet, RemovingATapWaitsForItsCallInProgress) {
    auto taps = AudioTapSet::create(kMono);
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool removed = false;
    bool removedWhileInside = false;
    AudioTap tap = taps->install(2, std::nullopt, [&](const PcmBuffer&, std::int64_t) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        // Time enough for a removal that does not wait to return.
        changed.wait_for(lock, 200ms, [&] { return removed; });
        removedWhileInside = removed;
    });
    std::thread capture([&] {
        const std::int16_t s[2] = {};
        taps->push(std::as_bytes(std::span(s)));
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }
    tap.remove();
    {
        std::lock_guard lock(mutex);
        removed = true;
        changed.notify_all();
    }
    capture.join();
    EXPECT_FALSE(removedWhileInside) << "the removal returned while the tap still ran";
}

// Removing from inside another tap's call does not wait for itself, and the
// removed tap is not called for the rest of that push.
TEST(AudioTapSet, ATapMayRemoveAnotherWhileCalled) {
    auto taps = AudioTapSet::create(kMono);
    AudioTap second;
    int secondCalls = 0;
    AudioTap first =
        taps->install(2, std::nullopt, [&](const PcmBuffer&, std::int64_t) { second.remove(); });
    second = taps->install(2, std::nullopt, [&](const PcmBuffer&, std::int64_t) { ++secondCalls; });
    const std::int16_t s[2] = {};
    taps->push(std::as_bytes(std::span(s)));
    EXPECT_EQ(secondCalls, 0);
}

TEST(AudioTapSet, AHandleMayOutliveTheNode) {
    auto taps = AudioTapSet::create(kMono);
    AudioTap tap = taps->install(2, std::nullopt, [](const PcmBuffer&, std::int64_t) {});
    taps.reset();
    tap.remove();
    EXPECT_FALSE(tap);
}

}  // namespace
}  // namespace ondrel::platform
