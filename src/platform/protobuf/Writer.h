#pragma once

#include <google/protobuf/io/coded_stream.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/FieldTag.h"
#include "platform/protobuf/NestedSizes.h"

namespace ondrel::platform::protobuf {

// The second pass of encoding: a message drives it field by field, in the order the
// message writes them, into a buffer the SizeCounter has sized. Every write checks
// the room left, so a walk that disagrees with the count fails with EncodingError
// rather than writing past the buffer.
class Writer {
public:
    Writer(char* buffer, std::size_t size, const NestedSizes& nestedSizes)
        : _cursor(reinterpret_cast<std::uint8_t*>(buffer)),
          _end(reinterpret_cast<std::uint8_t*>(buffer) + size),
          _nestedSizes(nestedSizes) {}

    void visitInt32(std::int32_t value, int number) {
        writeTag(number, WireType::varint);
        reserve(Coded::VarintSize32SignExtended(value));
        _cursor = Coded::WriteVarint32SignExtendedToArray(value, _cursor);
    }
    template <class E>
    void visitEnum(E value, int number) {
        visitInt32(value.rawValue(), number);
    }
    // A UTF-8 text field; other bytes are refused.
    void visitString(const std::string& value, int number);
    void visitBytes(const std::string& value, int number) {
        writeTag(number, WireType::lengthDelimited);
        writeLength(value.size());
        writeRaw(value.data(), value.size());
    }
    template <class M>
    void visitMessage(const M& message, int number) {
        writeTag(number, WireType::lengthDelimited);
        writeLength(nextNestedSize());
        message.traverse(*this);
    }
    void visitAny(const Any& any, int number);
    void visitUnknown(const std::string& bytes) { writeRaw(bytes.data(), bytes.size()); }

    // Throws unless the walk filled the buffer exactly.
    void finish() const;

private:
    using Coded = google::protobuf::io::CodedOutputStream;

    void writeTag(int number, WireType type) {
        const auto tag =
            (static_cast<std::uint32_t>(number) << 3) | static_cast<std::uint32_t>(type);
        reserve(Coded::VarintSize32(tag));
        _cursor = Coded::WriteTagToArray(tag, _cursor);
    }
    void writeLength(std::size_t length) {
        // The total was checked against the wire form's limit, so every part fits.
        const auto value = static_cast<std::uint32_t>(length);
        reserve(Coded::VarintSize32(value));
        _cursor = Coded::WriteVarint32ToArray(value, _cursor);
    }
    void writeRaw(const char* data, std::size_t length) {
        reserve(length);
        if (length != 0) {
            std::memcpy(_cursor, data, length);
        }
        _cursor += length;
    }
    void reserve(std::size_t bytes) const {
        if (static_cast<std::size_t>(_end - _cursor) < bytes) {
            overrun();
        }
    }
    std::size_t nextNestedSize() {
        if (_nextNested >= _nestedSizes.size()) {
            overrun();
        }
        return _nestedSizes[_nextNested++];
    }
    [[noreturn]] static void overrun();

    std::uint8_t* _cursor;
    std::uint8_t* _end;
    const NestedSizes& _nestedSizes;
    std::size_t _nextNested = 0;
};

}  // namespace ondrel::platform::protobuf
