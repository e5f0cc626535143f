#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/protobuf/Any.h"

namespace ondrel::platform::protobuf {

// The generic hash of a message: every field the message writes, with its number,
// mixed into one value, nested messages included; unknown fields take part as bytes.
// Messages that compare equal hash equal.
class Hasher {
public:
    void visitInt32(std::int32_t value, int number) {
        mix(static_cast<std::size_t>(number));
        mix(static_cast<std::size_t>(static_cast<std::uint32_t>(value)));
    }
    template <class E>
    void visitEnum(E value, int number) {
        visitInt32(value.rawValue(), number);
    }
    void visitString(const std::string& value, int number) { visitBytes(value, number); }
    void visitBytes(const std::string& value, int number) {
        mix(static_cast<std::size_t>(number));
        mix(std::hash<std::string_view>()(value));
    }
    template <class M>
    void visitMessage(const M& message, int number) {
        mix(static_cast<std::size_t>(number));
        Hasher inner;
        message.traverse(inner);
        mix(inner.value());
    }
    void visitAny(const Any& any, int number) {
        mix(static_cast<std::size_t>(number));
        mix(std::hash<std::string_view>()(any.type_url()));
        mix(std::hash<std::string_view>()(any.value()));
    }
    void visitUnknown(const std::string& bytes) {
        if (!bytes.empty()) {
            mix(std::hash<std::string_view>()(bytes));
        }
    }

    std::size_t value() const { return _value; }

private:
    void mix(std::size_t v) { _value ^= v + 0x9e3779b97f4a7c15ULL + (_value << 6) + (_value >> 2); }

    std::size_t _value = 0xcbf29ce484222325ULL;
};

}  // namespace ondrel::platform::protobuf
