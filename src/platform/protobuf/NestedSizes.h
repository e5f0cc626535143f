#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace ondrel::platform::protobuf {

// The sizes of a message's embedded messages, in the order an encoding walk meets
// them. The first few live inline: the messages sent on every turn nest only a
// handful, and encoding them should not allocate for this.
class NestedSizes {
public:
    std::size_t push() {
        if (_count < _inline.size()) {
            return _count++;
        }
        _overflow.push_back(0);
        return _count++;
    }
    std::size_t& operator[](std::size_t index) {
        return index < _inline.size() ? _inline[index] : _overflow[index - _inline.size()];
    }
    std::size_t operator[](std::size_t index) const {
        return index < _inline.size() ? _inline[index] : _overflow[index - _inline.size()];
    }
    std::size_t size() const { return _count; }

private:
    // Only slots below _count are ever read, and each is written before that.
    std::array<std::size_t, 8> _inline;
    std::vector<std::size_t> _overflow;
    std::size_t _count = 0;
};

}  // namespace ondrel::platform::protobuf
