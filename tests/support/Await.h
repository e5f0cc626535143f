#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace ondrel::test {

// Waits for a network event, but not forever: a test whose peer never answers fails
// with a message instead of hanging the suite.
inline constexpr std::chrono::seconds kNetworkWait{20};

template <class T>
std::optional<T> await(std::future<T>& future, std::chrono::seconds limit = kNetworkWait) {
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "timed out after " << limit.count() << " s";
        return std::nullopt;
    }
    return future.get();
}

inline bool await(std::future<void>& future, std::chrono::seconds limit = kNetworkWait) {
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "timed out after " << limit.count() << " s";
        return false;
    }
    future.get();
    return true;
}

}  // namespace ondrel::test
