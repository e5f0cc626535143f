/*
 * Holds the out-of-line parts of the encoding pass: the checks that raise EncodingError and the
 * fields that need more than a plain copy. Nested sizes are consumed in the order they were
 * counted, so both passes must visit fields identically.
 */
#include "platform/protobuf/Writer.h"

#include <google/protobuf/stubs/common.h>

#include <climits>

#include "platform/protobuf/EncodingError.h"

namespace ondrel::platform::protobuf {

void Writer::overrun() {
    throw EncodingError("message changed while it was written");
}

void Writer::visitString(const std::string& value, int number) {
    if (!google::protobuf::internal::IsStructurallyValidUTF8(value.data(),
                                                             static_cast<int>(value.size()))) {
        throw EncodingError("text field " + std::to_string(number) + " is not valid UTF-8");
    }
    visitBytes(value, number);
}

void Writer::visitAny(const Any& any, int number) {
    writeTag(number, WireType::lengthDelimited);
    // Uses the size recorded while counting, so the prefix matches the bytes reserved for the
    // payload.
    const std::size_t length = nextNestedSize();
    writeLength(length);
    reserve(length);
    if (!any.SerializeToArray(_cursor, static_cast<int>(length))) {
        throw EncodingError("detail in field " + std::to_string(number) +
                            " cannot be written as a google.protobuf.Any");
    }
    _cursor += length;
}

void Writer::finish() const {
    // A full buffer is not enough: a leftover nested size also means that the two walks differed.
    if (_cursor != _end || _nextNested != _nestedSizes.size()) {
        overrun();
    }
}

}  // namespace ondrel::platform::protobuf
