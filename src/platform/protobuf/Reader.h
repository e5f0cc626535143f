#pragma once

#include <google/protobuf/io/coded_stream.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/FieldTag.h"

namespace ondrel::platform::protobuf {

// The wire-form decoder. A message's decodeMessage calls readFields, which hands it
// one field header at a time; the message reads the value of every number its schema
// has with the read* call for that field's type and answers true, and answers false
// for every other number, whose raw tag and value bytes the reader then appends to
// the message's unknown-field store. Every malformed input throws DecodingError.
class Reader {
public:
    // Matches libprotobuf's default, so both sides refuse the same nesting.
    static constexpr int defaultRecursionLimit = 100;

    explicit Reader(std::string_view bytes, int recursionLimit = defaultRecursionLimit);

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    template <class TakeField>
    void readFields(std::string& unknownFields, TakeField&& takeField) {
        while (!_input.ExpectAtEnd()) {
            _fieldStart = _input.CurrentPosition();
            const FieldTag field = readTag();
            if (!takeField(field)) {
                keepUnknown(field, unknownFields);
            }
        }
    }

    std::int32_t readInt32(FieldTag field);
    // A UTF-8 text field; other bytes are refused.
    void readString(FieldTag field, std::string& into);
    void readBytes(FieldTag field, std::string& into) {
        expectWireType(field, WireType::lengthDelimited);
        const int length = readLength();
        // readLength has checked the bytes are there; copying straight from the flat
        // input skips the zero fill a resize would do first.
        into.assign(_data + _input.CurrentPosition(), static_cast<std::size_t>(length));
        _input.Skip(length);
    }
    // Merges the embedded message into `into`, as a repeated singular field does.
    template <class M>
    void readMessage(FieldTag field, M& into) {
        expectWireType(field, WireType::lengthDelimited);
        const int length = readLength();
        if (!_input.IncrementRecursionDepth()) {
            fail("messages nested deeper than the recursion limit");
        }
        const auto limit = _input.PushLimit(length);
        into.decodeMessage(*this);
        _input.PopLimit(limit);
        _input.DecrementRecursionDepth();
    }
    // Decodes one google.protobuf.Any from the field, replacing `into`.
    void readAny(FieldTag field, Any& into);

    // A message calls this when a field of a oneof arrives while the oneof already
    // holds a member. The wire form allows it (the last member wins), so this reader
    // accepts it; it is the one place a stricter form would refuse.
    void handleConflictingOneOf() {}

    [[noreturn]] void fail(const std::string& what) const;

private:
    FieldTag readTag();
    int readLength() {
        std::uint32_t length = 0;
        if (!_input.ReadVarint32(&length)) {
            fail("truncated length");
        }
        if (length > static_cast<std::uint32_t>(_input.BytesUntilLimit())) {
            lengthPastEnd(length);
        }
        return static_cast<int>(length);
    }
    void expectWireType(FieldTag field, WireType expected) const {
        if (field.wireType != expected) {
            wrongWireType(field, expected);
        }
    }
    [[noreturn]] void lengthPastEnd(std::uint32_t length) const;
    [[noreturn]] void wrongWireType(FieldTag field, WireType expected) const;
    void keepUnknown(FieldTag field, std::string& unknownFields);

    const char* _data;
    // Where the field being read began; errors point there.
    int _fieldStart = 0;
    google::protobuf::io::CodedInputStream _input;
};

}  // namespace ondrel::platform::protobuf
