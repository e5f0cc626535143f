#pragma once

#include <memory>
#include <mutex>

namespace ondrel::platform {

// The one instance of a platform service that the whole process uses: made as
// Default on first use, replaceable as a whole (tests install a fake). Callable from
// any thread; a caller keeps the instance it got alive for as long as it holds it,
// also across a replacement.
template <class Interface, class Default>
class ProcessWide {
public:
    static std::shared_ptr<Interface> current() {
        std::lock_guard lock(mutex());
        auto& installed = instance();
        if (!installed) {
            installed = std::make_shared<Default>();
        }
        return installed;
    }

    // nullptr puts the default back (made anew on the next use).
    static void setCurrent(std::shared_ptr<Interface> replacement) {
        std::lock_guard lock(mutex());
        instance() = std::move(replacement);
    }

private:
    // Made on first use, like the instance itself, so they are torn down at exit in
    // the same order relative to the libraries they were first used after.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<Interface>& instance() {
        static std::shared_ptr<Interface> installed;
        return installed;
    }
};

}  // namespace ondrel::platform
