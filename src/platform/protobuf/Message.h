#pragma once

#include <climits>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/protobuf/DecodingError.h"
#include "platform/protobuf/EncodingError.h"
#include "platform/protobuf/Hasher.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"
#include "platform/protobuf/SizeCounter.h"
#include "platform/protobuf/TextFormatter.h"
#include "platform/protobuf/Writer.h"

namespace ondrel::platform::protobuf {

// What the runtime needs of a message type: its full name and name table, a walk
// over the fields it writes (traverse, in writing order, calling the visitor's
// visit* for each and visitUnknown last) and a decoder entry (decodeMessage, which
// merges the fields a Reader hands it into the value).
template <class M>
concept Message = std::default_initializable<M> &&
    requires(const M& m, M& target, Hasher& visitor, Reader& reader) {
    { M::fullName() } -> std::convertible_to<std::string_view>;
    { M::nameMap() } -> std::same_as<const NameMap&>;
    m.traverse(visitor);
    target.decodeMessage(reader);
};

// An enumeration of a schema: a value class with a number that is kept whether or
// not it has a name.
template <class E>
concept Enumeration = requires(E e) {
    { e.rawValue() } -> std::same_as<std::int32_t>;
    { E::nameMap() } -> std::same_as<const NameMap&>;
};

template <Message M>
std::string encode(const M& message) {
    SizeCounter counter;
    message.traverse(counter);
    if (counter.size() > static_cast<std::size_t>(INT_MAX)) {
        throw EncodingError(std::string(M::fullName()) + " of " + std::to_string(counter.size()) +
                            " bytes is larger than the wire form allows");
    }
    std::string bytes(counter.size(), '\0');
    Writer writer(bytes.data(), bytes.size(), counter.nestedSizes());
    message.traverse(writer);
    writer.finish();
    return bytes;
}

// Decodes a whole message or throws; a value is handed out only when every byte
// decoded.
template <Message M>
M decode(std::string_view bytes, int recursionLimit = Reader::defaultRecursionLimit) {
    M message;
    try {
        Reader reader(bytes, recursionLimit);
        message.decodeMessage(reader);
    } catch (const DecodingError& error) {
        throw DecodingError(std::string(M::fullName()) + ": " + error.what());
    }
    return message;
}

template <Message M>
std::string textFormat(const M& message) {
    std::string out;
    TextFormatter formatter(M::nameMap(), out);
    message.traverse(formatter);
    return out;
}

// The full name, then the text form.
template <Message M>
std::string debugDescription(const M& message) {
    std::string out(M::fullName());
    out += ":\n";
    out += textFormat(message);
    return out;
}

// Our schemas are proto3, which has no required fields: every message is complete.
template <Message M>
constexpr bool isInitialized(const M&) {
    return true;
}

template <Message M>
std::size_t hashValue(const M& message) {
    Hasher hasher;
    message.traverse(hasher);
    return hasher.value();
}

template <Enumeration E>
std::size_t hashValue(E value) {
    return std::hash<std::int32_t>()(value.rawValue());
}

// For unordered containers of messages and enumeration values.
struct Hash {
    template <class T>
    std::size_t operator()(const T& value) const {
        return hashValue(value);
    }
};

}  // namespace ondrel::platform::protobuf
