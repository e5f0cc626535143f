#pragma once

#include <grpcpp/support/byte_buffer.h>

#include <string>

namespace ondrel::platform::grpc {

// Conversions between the layer's messages (std::string bytes) and gRPC's buffers.
::grpc::ByteBuffer toByteBuffer(const std::string& bytes);
std::string fromByteBuffer(const ::grpc::ByteBuffer& buffer);

}  // namespace ondrel::platform::grpc
