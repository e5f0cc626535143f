/*
 * Stands in for the text delegate in tests and keeps a log of what it was told. The callbacks
 * append under a mutex and wake waiters, so a test can wait on one thread while calls arrive on
 * another. Readers get copies, which later callbacks do not change.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "service/ConversationTextDelegate.h"

namespace ondrel::test {

// Writes down every delegate call as one line ("updateRequestText hello",
// "playResponse 3"), and keeps the replies it was given.
class RecordingDelegate final : public ConversationTextDelegate {
public:
    void updateRequestText(const std::string& text) override {
        record("updateRequestText " + text);
    }
    void updateResponseText(const std::string& text) override {
        record("updateResponseText " + text);
    }
    void stopListening() override { record("stopListening"); }
    void startListening() override { record("startListening"); }
    // Does not go through record(), because the reply and its line have to appear under one lock;
    // a reader then never finds one without the other.
    void playResponse(const std::string& mp3) override {
        std::lock_guard lock(mutex_);
        replies_.push_back(mp3);
        calls_.push_back("playResponse " + std::to_string(mp3.size()));
        changed_.notify_all();
    }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> replies() {
        std::lock_guard lock(mutex_);
        return replies_;
    }
    // Waits, within the limit, until the replies add up to `bytes`.
    bool waitForReplyBytes(std::size_t bytes,
                           std::chrono::seconds limit = std::chrono::seconds(20)) {
        return waitForReplyBytesWhere([](char) { return true; }, bytes, limit);
    }
    // The same, counting only the handed-over bytes that `counts` picks.
    template <class Predicate>
    bool waitForReplyBytesWhere(Predicate counts, std::size_t bytes,
                                std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        // Adds up all replies since construction, so 3 bytes followed by 4 satisfy a wait for 7.
        // It returns false if the limit passes first. `counts` runs with the mutex held and must
        // not call back into this object.
        return changed_.wait_for(lock, limit, [&] {
            std::size_t total = 0;
            for (const auto& r : replies_) {
                for (char c : r) {
                    total += counts(c) ? 1 : 0;
                }
            }
            return total >= bytes;
        });
    }

private:
    void record(std::string line) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(line));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::string> replies_;
};

}  // namespace ondrel::test
