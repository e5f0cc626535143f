#pragma once

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/string_ref.h>

#include <map>
#include <string>

#include "platform/grpc/Metadata.h"
#include "platform/grpc/ReceivedMessage.h"

namespace ondrel::platform::grpc {

// Conversions between the layer's values and grpc++'s, for both reactors.
::grpc::ByteBuffer toByteBuffer(const std::string& bytes);
// A buffer that gRPC cannot read out gives an unreadable message, never an empty one.
ReceivedMessage fromByteBuffer(const ::grpc::ByteBuffer& buffer);
Metadata toMetadata(const std::multimap<::grpc::string_ref, ::grpc::string_ref>& map);

}  // namespace ondrel::platform::grpc
