#pragma once

#include <functional>
#include <utility>

namespace ondrel::platform {

// The handle of one observer registration (user defaults, notifications): the
// registration ends when the handle is destroyed or reset. Move-only. After
// reset() returns no new call starts; one already running on another thread may
// still finish. Outliving what it observes is harmless.
class [[nodiscard]] Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> end) : end_(std::move(end)) {}
    Observation(Observation&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { reset(); }

    void reset() {
        if (end_) {
            std::exchange(end_, nullptr)();
        }
    }

private:
    std::function<void()> end_;
};

}  // namespace ondrel::platform
