#pragma once

#include <grpcpp/client_context.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/client_callback.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/grpc/Call.h"
#include "platform/grpc/MessageQueue.h"
#include "platform/grpc/WriteSlot.h"

namespace ondrel::platform::grpc {

// The reactor behind a Call. gRPC allows one read and one write in flight at a time;
// this class reads ahead into the MessageQueue from the start until the stream ends
// and puts the caller's sends and the half-close through the one write slot. Once
// started it keeps itself alive until gRPC has called OnDone, however soon the
// caller lets go of the Call. It is only ever destroyed through ChannelReleaser,
// since its context holds the channel.
class ClientStream final : public ::grpc::ClientBidiReactor<::grpc::ByteBuffer, ::grpc::ByteBuffer>,
                           public std::enable_shared_from_this<ClientStream> {
public:
    ClientStream(std::shared_ptr<::grpc::Channel> channel, std::string methodPath,
                 std::optional<std::string> host);

    const std::string& methodPath() const { return methodPath_; }

    void start(const Metadata& metadata, Call::Completion completion);
    void send(std::string bytes, Call::SendErrorHandler onError);
    void receive(Call::ReceiveCallback callback);
    void closeSending(Call::CloseCompletion completion);
    // The Call is gone: nobody receives any more.
    void abandon();

private:
    // Reactions, each on a gRPC thread.
    void OnReadInitialMetadataDone(bool ok) override;
    void OnReadDone(bool ok) override;
    void OnWriteDone(bool ok) override;
    void OnWritesDoneDone(bool ok) override;
    void OnDone(const ::grpc::Status& status) override;

    void startRead();
    void finishWrite(bool ok);
    // Starts the next write or the half-close when the write slot is free, and lets
    // gRPC finish the call once nothing more can be sent or read.
    void pump();

    const std::shared_ptr<::grpc::Channel> channel_;
    const std::string methodPath_;
    const std::optional<std::string> host_;
    ::grpc::ClientContext context_;
    ::grpc::ByteBuffer readBuffer_;   // touched only by the read in flight
    ::grpc::ByteBuffer writeBuffer_;  // touched only by the write in flight
    const std::shared_ptr<MessageQueue> incoming_;

    std::mutex mutex_;
    bool started_ = false;
    // gRPC has bound the stream: before that no operation may reach it.
    bool bound_ = false;
    bool initialMetadataReceived_ = false;
    WriteSlot writes_;
    bool readsEnded_ = false;
    // The hold that lets sends, the half-close and held-back reads be started from
    // outside the reactions; given back once the reads have ended and nothing is
    // left to write.
    bool holdReleased_ = false;
    Call::Completion completion_;
    std::shared_ptr<ClientStream> self_;
};

}  // namespace ondrel::platform::grpc
