/*
 * Copies bytes and metadata between gRPC's types and the layer's own, so the results do not depend
 * on gRPC's memory.
 */
#include "platform/grpc/Conversions.h"

#include <vector>

namespace ondrel::platform::grpc {

::grpc::ByteBuffer toByteBuffer(const std::string& bytes) {
    ::grpc::Slice slice(bytes.data(), bytes.size());
    return ::grpc::ByteBuffer(&slice, 1);
}

ReceivedMessage fromByteBuffer(const ::grpc::ByteBuffer& buffer) {
    std::vector<::grpc::Slice> slices;
    if (!buffer.Dump(&slices).ok()) {
        // The false sets a failed dump apart from a message that is really empty.
        return ReceivedMessage{{}, false};
    }
    ReceivedMessage message;
    message.bytes.reserve(buffer.Length());
    for (const auto& slice : slices) {
        message.bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    return message;
}

Metadata toMetadata(const std::multimap<::grpc::string_ref, ::grpc::string_ref>& map) {
    Metadata metadata;
    for (const auto& [key, value] : map) {
        // A string_ref is not null-terminated, so the length must be passed along.
        metadata.add(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    }
    return metadata;
}

}  // namespace ondrel::platform::grpc
