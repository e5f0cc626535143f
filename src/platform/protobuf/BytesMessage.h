#pragma once

#include <string>
#include <utility>

#include "platform/protobuf/FieldTag.h"
#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/Reader.h"

namespace ondrel::platform::protobuf {

// A message whose whole schema is one bytes field numbered 1. Several of the
// service's messages have that shape under other names; they share its writing,
// reading and equality here, and the derived type names the field.
template <class Derived>
class BytesMessage : public MessageBase<Derived> {
public:
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // The field, then the unknown fields.
    friend bool operator==(const BytesMessage&, const BytesMessage&) = default;

    // The runtime's entry points (Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        if (!_bytes.empty()) {
            visitor.visitBytes(_bytes, 1);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(Reader& reader) {
        reader.readFields(_unknownFields, [&](FieldTag field) {
            if (field.number != 1) {
                return false;
            }
            reader.readBytes(field, _bytes);
            return true;
        });
    }

protected:
    std::string _bytes;

private:
    std::string _unknownFields;
};

}  // namespace ondrel::platform::protobuf
