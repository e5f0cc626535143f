#pragma once

#include <cstdint>

namespace ondrel::platform::protobuf {

enum class WireType : std::uint8_t {
    varint = 0,
    fixed64 = 1,
    lengthDelimited = 2,
    startGroup = 3,
    endGroup = 4,
    fixed32 = 5,
};

// One field header as the decoder hands it to a message.
struct FieldTag {
    int number = 0;
    WireType wireType = WireType::varint;
};

}  // namespace ondrel::platform::protobuf
