/*
 * Decodes wire bytes through a CodedInputStream while keeping a pointer to the same flat buffer,
 * so that stream positions double as offsets into the raw bytes. For each field the tag is read
 * first, and then either a typed read consumes the value or keepUnknown copies the whole field.
 * Failures funnel through fail, which adds the offset at which the current field began.
 */
#include "platform/protobuf/Reader.h"

#include <google/protobuf/stubs/common.h>

#include <climits>

#include "platform/protobuf/DecodingError.h"

namespace ondrel::platform::protobuf {

namespace {

// The stream takes its size as an int, so a larger buffer has to be refused before the cast, while
// the stream is being constructed.
int checkedSize(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DecodingError("message of " + std::to_string(bytes.size()) +
                            " bytes is larger than the wire form allows");
    }
    return static_cast<int>(bytes.size());
}

const char* wireTypeName(WireType type) {
    switch (type) {
        case WireType::varint:
            return "varint";
        case WireType::fixed64:
            return "fixed64";
        case WireType::lengthDelimited:
            return "length-delimited";
        case WireType::startGroup:
            return "start-group";
        case WireType::endGroup:
            return "end-group";
        case WireType::fixed32:
            return "fixed32";
    }
    return "invalid";
}

}  // namespace

Reader::Reader(std::string_view bytes, int recursionLimit)
    : _data(bytes.data()),
      _input(reinterpret_cast<const std::uint8_t*>(bytes.data()), checkedSize(bytes)) {
    _input.SetRecursionLimit(recursionLimit);
}

void Reader::fail(const std::string& what) const {
    throw DecodingError(what + " at byte " + std::to_string(_fieldStart));
}

FieldTag Reader::readTag() {
    // The low three bits are the wire type and the rest is the field number: 0x12 is 18, so field
    // 2 with wire type 2.
    const std::uint32_t tag = _input.ReadTagNoLastTag();
    // ReadTag gives 0 both for a truncated or overlong varint and for a literal 0,
    // and field number 0 is invalid either way.
    if (tag == 0 || (tag >> 3) == 0) {
        fail("malformed field tag");
    }
    const auto wireType = static_cast<std::uint8_t>(tag & 7);
    // Three bits can also hold 6 and 7, which name no wire type, so they are refused before the
    // cast to the enumeration.
    if (wireType > static_cast<std::uint8_t>(WireType::fixed32)) {
        fail("invalid wire type " + std::to_string(wireType));
    }
    return {static_cast<int>(tag >> 3), static_cast<WireType>(wireType)};
}

void Reader::lengthPastEnd(std::uint32_t length) const {
    fail("length " + std::to_string(length) + " runs past the end");
}

void Reader::wrongWireType(FieldTag field, WireType expected) const {
    fail("field " + std::to_string(field.number) + " has wire type " +
         wireTypeName(field.wireType) + " where " + wireTypeName(expected) + " is expected");
}

std::int32_t Reader::readInt32(FieldTag field) {
    expectWireType(field, WireType::varint);
    std::uint32_t value = 0;
    // A negative int32 arrives as a ten-byte varint; ReadVarint32 consumes all of it and keeps the
    // low 32 bits, which the cast turns back into the negative value.
    if (!_input.ReadVarint32(&value)) {
        fail("truncated varint in field " + std::to_string(field.number));
    }
    return static_cast<std::int32_t>(value);
}

void Reader::readString(FieldTag field, std::string& into) {
    // The bytes are stored before they are checked, so `into` has already been overwritten when
    // invalid UTF-8 throws.
    readBytes(field, into);
    if (!google::protobuf::internal::IsStructurallyValidUTF8(into.data(),
                                                             static_cast<int>(into.size()))) {
        fail("field " + std::to_string(field.number) + " is not valid UTF-8");
    }
}

void Reader::readAny(FieldTag field, Any& into) {
    expectWireType(field, WireType::lengthDelimited);
    const int length = readLength();
    // Taken after readLength, which moves the stream past the prefix, so this is the offset of the
    // first payload byte.
    const int start = _input.CurrentPosition();
    if (!into.ParseFromArray(_data + start, length)) {
        fail("field " + std::to_string(field.number) + " is not a google.protobuf.Any");
    }
    // Parsing went straight to the buffer and did not move the stream, so the payload still has to
    // be stepped over.
    _input.Skip(length);
}

void Reader::keepUnknown(FieldTag field, std::string& unknownFields) {
    // Starts at the tag, not the value, so the copy is a complete field. This relies on the
    // message having read nothing of a field it declined.
    const int start = _fieldStart;
    bool ok = true;
    switch (field.wireType) {
        case WireType::varint: {
            std::uint64_t ignored = 0;
            ok = _input.ReadVarint64(&ignored);
            break;
        }
        case WireType::fixed64:
            ok = _input.Skip(8);
            break;
        case WireType::fixed32:
            ok = _input.Skip(4);
            break;
        case WireType::lengthDelimited:
            ok = _input.Skip(readLength());
            break;
        case WireType::startGroup:
        case WireType::endGroup:
            fail("group in field " + std::to_string(field.number) +
                 " (groups are not part of proto3)");
    }
    if (!ok) {
        fail("truncated value in field " + std::to_string(field.number));
    }
    // The value was read only to find where it ends; the original bytes are kept as they came.
    // Field 5 holding varint 150 appends the three bytes 28 96 01 (hex).
    unknownFields.append(_data + start, static_cast<std::size_t>(_input.CurrentPosition() - start));
}

}  // namespace ondrel::platform::protobuf
