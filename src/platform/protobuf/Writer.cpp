#include "platform/protobuf/Writer.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>

#include <climits>
#include <cstring>

#include "platform/protobuf/EncodingError.h"

namespace ondrel::platform::protobuf {

using google::protobuf::io::CodedOutputStream;

Writer::Writer(char* buffer, std::size_t size, const std::vector<std::size_t>& nestedSizes)
    : _cursor(reinterpret_cast<std::uint8_t*>(buffer)),
      _end(reinterpret_cast<std::uint8_t*>(buffer) + size),
      _nestedSizes(nestedSizes) {}

void Writer::reserve(std::size_t bytes) const {
    if (static_cast<std::size_t>(_end - _cursor) < bytes) {
        throw EncodingError("message changed size while it was written");
    }
}

void Writer::writeTag(int number, WireType type) {
    const auto tag = (static_cast<std::uint32_t>(number) << 3) | static_cast<std::uint32_t>(type);
    reserve(CodedOutputStream::VarintSize32(tag));
    _cursor = CodedOutputStream::WriteTagToArray(tag, _cursor);
}

void Writer::writeLength(std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        throw EncodingError("field of " + std::to_string(length) +
                            " bytes is larger than the wire form allows");
    }
    const auto value = static_cast<std::uint32_t>(length);
    reserve(CodedOutputStream::VarintSize32(value));
    _cursor = CodedOutputStream::WriteVarint32ToArray(value, _cursor);
}

void Writer::writeRaw(const char* data, std::size_t length) {
    reserve(length);
    if (length != 0) {
        std::memcpy(_cursor, data, length);
    }
    _cursor += length;
}

std::size_t Writer::nextNestedSize() {
    if (_nextNested >= _nestedSizes.size()) {
        throw EncodingError("message changed shape while it was written");
    }
    return _nestedSizes[_nextNested++];
}

void Writer::visitInt32(std::int32_t value, int number) {
    writeTag(number, WireType::varint);
    reserve(CodedOutputStream::VarintSize32SignExtended(value));
    _cursor = CodedOutputStream::WriteVarint32SignExtendedToArray(value, _cursor);
}

void Writer::visitString(const std::string& value, int number) {
    if (value.size() > static_cast<std::size_t>(INT_MAX) ||
        !google::protobuf::internal::IsStructurallyValidUTF8(value.data(),
                                                             static_cast<int>(value.size()))) {
        throw EncodingError("text field " + std::to_string(number) + " is not valid UTF-8");
    }
    visitBytes(value, number);
}

void Writer::visitBytes(const std::string& value, int number) {
    writeTag(number, WireType::lengthDelimited);
    writeLength(value.size());
    writeRaw(value.data(), value.size());
}

void Writer::visitAny(const Any& any, int number) {
    writeTag(number, WireType::lengthDelimited);
    const std::size_t length = nextNestedSize();
    writeLength(length);
    reserve(length);
    if (!any.SerializeToArray(_cursor, static_cast<int>(length))) {
        throw EncodingError("detail in field " + std::to_string(number) +
                            " cannot be written as a google.protobuf.Any");
    }
    _cursor += length;
}

void Writer::visitUnknown(const std::string& bytes) {
    writeRaw(bytes.data(), bytes.size());
}

void Writer::finish() const {
    if (_cursor != _end || _nextNested != _nestedSizes.size()) {
        throw EncodingError("message changed size while it was written");
    }
}

}  // namespace ondrel::platform::protobuf
