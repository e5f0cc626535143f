#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/protobuf/Message.h"

namespace ondrel::fuzz {

// Any input either fails to decode with DecodingError or decodes to a message that
// encodes without error and decodes back to itself from those bytes, which encode to
// the same bytes again. Text form and hash must cope with whatever decoded.
template <class M>
int roundTrip(const std::uint8_t* data, std::size_t size) {
    M first;
    try {
        first = M::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::protobuf::DecodingError&) {
        return 0;
    }
    const std::string bytes = first.serializedBytes();
    const M second = M::parse(bytes);
    if (!(second == first) || second.serializedBytes() != bytes) {
        std::abort();
    }
    volatile std::size_t sink = platform::protobuf::textFormat(first).size();
    sink = sink + platform::protobuf::hashValue(first);
    return 0;
}

}  // namespace ondrel::fuzz
