#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/protobuf/Message.h"

namespace ondrel::platform::protobuf {

// What every message type offers its callers beside its fields: its wire form, a
// value decoded from one, and the debug description for logs and failing tests. A
// message type derives from MessageBase of itself and provides what Message.h asks.
template <class Derived>
class MessageBase {
public:
    std::string serializedBytes() const {
        return protobuf::encode(static_cast<const Derived&>(*this));
    }
    // Throws DecodingError, naming the type, unless every byte decodes.
    static Derived parse(std::string_view bytes) { return protobuf::decode<Derived>(bytes); }

    friend std::ostream& operator<<(std::ostream& out, const Derived& message) {
        return out << protobuf::debugDescription(message);
    }

    // The base holds nothing, so a message's defaulted == can count it as equal. It
    // takes the base type alone: a message without an == of its own fails to build
    // rather than comparing equal through this one.
    template <std::same_as<MessageBase> Base>
    constexpr bool operator==(const Base&) const {
        return true;
    }
};

}  // namespace ondrel::platform::protobuf
