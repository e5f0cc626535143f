#pragma once

#include <google/protobuf/io/coded_stream.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/NestedSizes.h"

namespace ondrel::platform::protobuf {

// The first pass of encoding: walks a message the way the Writer will and adds up
// the bytes. The size of every embedded message is kept, in the order the walk meets
// them, so the Writer can put the length prefixes down without walking twice.
class SizeCounter {
public:
    void visitInt32(std::int32_t value, int number) {
        _size += tagSize(number) + varintSize(value);
    }
    template <class E>
    void visitEnum(E value, int number) {
        visitInt32(value.rawValue(), number);
    }
    void visitString(const std::string& value, int number) { visitBytes(value, number); }
    void visitBytes(const std::string& value, int number) {
        _size += tagSize(number) + lengthSize(value.size()) + value.size();
    }
    template <class M>
    void visitMessage(const M& message, int number) {
        const std::size_t slot = _nestedSizes.push();
        const std::size_t outer = _size;
        _size = 0;
        message.traverse(*this);
        const std::size_t inner = _size;
        _nestedSizes[slot] = inner;
        _size = outer + tagSize(number) + lengthSize(inner) + inner;
    }
    void visitAny(const Any& any, int number) {
        const std::size_t inner = any.ByteSizeLong();
        _nestedSizes[_nestedSizes.push()] = inner;
        _size += tagSize(number) + lengthSize(inner) + inner;
    }
    void visitUnknown(const std::string& bytes) { _size += bytes.size(); }

    std::size_t size() const { return _size; }
    const NestedSizes& nestedSizes() const { return _nestedSizes; }

private:
    static std::size_t tagSize(int number) {
        return google::protobuf::io::CodedOutputStream::VarintSize32(
            static_cast<std::uint32_t>(number) << 3);
    }
    // int32 values are sign-extended to ten bytes when negative, as every encoder does.
    static std::size_t varintSize(std::int32_t value) {
        return google::protobuf::io::CodedOutputStream::VarintSize32SignExtended(value);
    }
    static std::size_t lengthSize(std::size_t length) {
        return google::protobuf::io::CodedOutputStream::VarintSize64(length);
    }

    std::size_t _size = 0;
    NestedSizes _nestedSizes;
};

}  // namespace ondrel::platform::protobuf
