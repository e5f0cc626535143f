#pragma once

#include <memory>

namespace ondrel::platform::protobuf {

// The storage object of a message that keeps its schema fields in one reference-
// counted object which its copies share. Reads never copy; every write goes through
// writable(), which first gives this value an object of its own while another value
// still holds the current one (copy before write).
template <class Storage>
class SharedStorage {
public:
    // Always a fresh object: copies share, but two values made separately never do.
    SharedStorage() : _object(std::make_shared<Storage>()) {}
    SharedStorage(const SharedStorage&) = default;
    SharedStorage& operator=(const SharedStorage&) = default;
    // A move shares as a copy does, so the moved-from value stays readable and a later
    // write to it copies first, as after any copy.
    SharedStorage(SharedStorage&& other) noexcept : _object(other._object) {}
    SharedStorage& operator=(SharedStorage&& other) noexcept {
        _object = other._object;
        return *this;
    }

    const Storage& operator*() const { return *_object; }
    const Storage* operator->() const { return _object.get(); }

    Storage& writable() {
        // A count of 1 means no other value can see the object. Two values never write
        // one object at once, since a value shared with another is copied first.
        if (_object.use_count() != 1) {
            _object = std::make_shared<Storage>(*_object);
        }
        return *_object;
    }

    // Whether both hold the same object, not whether the fields are equal.
    friend bool operator==(const SharedStorage&, const SharedStorage&) = default;

private:
    std::shared_ptr<Storage> _object;
};

}  // namespace ondrel::platform::protobuf
