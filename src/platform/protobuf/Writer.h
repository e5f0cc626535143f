#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/FieldTag.h"

namespace ondrel::platform::protobuf {

// The second pass of encoding: a message drives it field by field, in the order the
// message writes them, into a buffer the SizeCounter has sized. Every write checks
// the room left, so a walk that disagrees with the count fails with EncodingError
// rather than writing past the buffer.
class Writer {
public:
    Writer(char* buffer, std::size_t size, const std::vector<std::size_t>& nestedSizes);

    void visitInt32(std::int32_t value, int number);
    template <class E>
    void visitEnum(E value, int number) {
        visitInt32(value.rawValue(), number);
    }
    // A UTF-8 text field; other bytes are refused.
    void visitString(const std::string& value, int number);
    void visitBytes(const std::string& value, int number);
    template <class M>
    void visitMessage(const M& message, int number) {
        writeTag(number, WireType::lengthDelimited);
        writeLength(nextNestedSize());
        message.traverse(*this);
    }
    void visitAny(const Any& any, int number);
    void visitUnknown(const std::string& bytes);

    // Throws unless the walk filled the buffer exactly.
    void finish() const;

private:
    void writeTag(int number, WireType type);
    void writeLength(std::size_t length);
    void writeRaw(const char* data, std::size_t length);
    void reserve(std::size_t bytes) const;
    std::size_t nextNestedSize();

    std::uint8_t* _cursor;
    std::uint8_t* _end;
    const std::vector<std::size_t>& _nestedSizes;
    std::size_t _nextNested = 0;
};

}  // namespace ondrel::platform::protobuf
