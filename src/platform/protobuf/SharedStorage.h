#pragma once

#include <atomic>
#include <memory>

#include "platform/ThreadSanitizer.h"

namespace ondrel::platform::protobuf {

// The storage object of a message that keeps its schema fields in one reference-
// counted object which its copies share. Reads never copy; every write goes through
// writable(), which first gives this value an object of its own while another value
// still holds the current one (copy before write).
//
// Values that share an object may live on different threads; one value is used by
// one thread at a time.
template <class Storage>
class SharedStorage {
public:
    // Always a fresh object: copies share, but two values made separately never do.
    SharedStorage() : _object(std::make_shared<Storage>()) {}
    SharedStorage(const SharedStorage&) = default;
    SharedStorage& operator=(const SharedStorage& other) {
        letGo();
        _object = other._object;
        return *this;
    }
    // A move shares as a copy does, so the moved-from value stays readable and a later
    // write to it copies first, as after any copy.
    SharedStorage(SharedStorage&& other) noexcept : _object(other._object) {}
    SharedStorage& operator=(SharedStorage&& other) noexcept {
        letGo();
        _object = other._object;
        return *this;
    }
    ~SharedStorage() { letGo(); }

    const Storage& operator*() const { return *_object; }
    const Storage* operator->() const { return _object.get(); }

    Storage& writable() {
        // A count of 1 means no other value can see the object. Two values never write
        // one object at once, since a value shared with another is copied first.
        if (_object.use_count() != 1) {
            letGo();
            _object = std::make_shared<Storage>(*_object);
        } else {
            takeOver();
        }
        return *_object;
    }

    // Whether both hold the same object, not whether the fields are equal.
    friend bool operator==(const SharedStorage&, const SharedStorage&) = default;

private:
    // use_count() is a relaxed load: the 1 it returns says that the other holders
    // have dropped their references, but not that what they did with the object
    // before is visible here. The count's decrements are releases; this fence makes
    // the load that saw the last of them an acquire, so their reads come before our
    // write in place.
    void takeOver() const {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer does not model fences; it is told the same order as a
        // release by every holder that lets go and an acquire here.
        platform::takeOver(_object.get());
#else
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
    }
    void letGo() const {
        if (_object) {
            platform::handOff(_object.get());
        }
    }

    std::shared_ptr<Storage> _object;
};

}  // namespace ondrel::platform::protobuf
