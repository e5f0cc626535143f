/*
 * Copies message bytes into a one-slice gRPC buffer and back, joining however many slices a buffer
 * holds into one string.
 */
#include "platform/grpc/ByteBuffers.h"

#include <vector>

namespace ondrel::platform::grpc {

::grpc::ByteBuffer toByteBuffer(const std::string& bytes) {
    ::grpc::Slice slice(bytes.data(), bytes.size());
    return ::grpc::ByteBuffer(&slice, 1);
}

std::string fromByteBuffer(const ::grpc::ByteBuffer& buffer) {
    std::string out;
    // Length covers all the slices together, so the appends below do not reallocate.
    out.reserve(buffer.Length());
    std::vector<::grpc::Slice> slices;
    if (!buffer.Dump(&slices).ok()) {
        return out;
    }
    for (const auto& slice : slices) {
        out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    }
    return out;
}

}  // namespace ondrel::platform::grpc
