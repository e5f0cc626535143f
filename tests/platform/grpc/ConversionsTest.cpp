/*
 * Checks that turning gRPC buffers into messages tells an unreadable buffer from an empty one and
 * joins slices.
 */
#include <gtest/gtest.h>

#include "platform/grpc/Conversions.h"

namespace ondrel::platform::grpc {
namespace {

TEST(ConversionsTest, ABufferGrpcCannotReadOutIsAnUnreadableMessageNotAnEmptyOne) {
    const ReceivedMessage unreadable = fromByteBuffer(::grpc::ByteBuffer());
    EXPECT_FALSE(unreadable.readable);

    const ReceivedMessage empty = fromByteBuffer(toByteBuffer(""));
    EXPECT_TRUE(empty.readable);
    EXPECT_EQ(empty.bytes, "");

    ::grpc::Slice slices[] = {::grpc::Slice(std::string("ab\0", 3)), ::grpc::Slice("cd")};
    const ReceivedMessage joined = fromByteBuffer(::grpc::ByteBuffer(slices, 2));
    EXPECT_TRUE(joined.readable);
    // The explicit lengths keep the zero byte, at which a plain C string would end.
    EXPECT_EQ(joined.bytes, std::string("ab\0cd", 5));
}

}  // namespace
}  // namespace ondrel::platform::grpc
