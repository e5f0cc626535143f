#pragma once

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/support/byte_buffer.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/grpc/MessageQueue.h"
#include "platform/grpc/Metadata.h"
#include "platform/grpc/ServerCall.h"
#include "platform/grpc/WriteSlot.h"

namespace ondrel::platform::grpc {

// The reactor behind a ServerCall: reads ahead into the MessageQueue until the
// stream ends or the status goes out, and puts initial metadata, messages and the
// status through gRPC's one write slot in the order they were asked for. It keeps
// itself alive until gRPC calls OnDone.
class ServerStream final : public ::grpc::ServerGenericBidiReactor,
                           public std::enable_shared_from_this<ServerStream> {
public:
    explicit ServerStream(::grpc::GenericCallbackServerContext* context);

    // Takes the self-reference and starts reading; called once, right after
    // construction.
    void begin();

    const std::string& host() const { return host_; }
    const std::string& methodPath() const { return methodPath_; }
    const std::string& peer() const { return peer_; }
    const Metadata& requestMetadata() const { return requestMetadata_; }

    void sendInitialMetadata(const Metadata& metadata, ServerCall::Completion completion);
    void receive(ServerCall::ReceiveCallback callback);
    void send(std::string bytes, ServerCall::Completion completion);
    void sendStatus(int code, std::string message, const Metadata& trailingMetadata,
                    ServerCall::Completion completion);
    // The last handle is gone: end the call unless a status is on its way.
    void abandon();

private:
    // Reactions, each on a gRPC thread.
    void OnSendInitialMetadataDone(bool ok) override;
    void OnReadDone(bool ok) override;
    void OnWriteDone(bool ok) override;
    void OnDone() override;

    void startRead();
    void pump();
    void finishWrite(bool ok);
    void requestStatusLocked(::grpc::Status status, ServerCall::Completion completion);

    ::grpc::GenericCallbackServerContext* const context_;
    const std::string host_;
    const std::string methodPath_;
    const std::string peer_;
    const Metadata requestMetadata_;
    ::grpc::ByteBuffer readBuffer_;
    ::grpc::ByteBuffer writeBuffer_;
    const std::shared_ptr<MessageQueue> incoming_;

    std::mutex mutex_;
    WriteSlot writes_;
    bool initialMetadataSent_ = false;
    // A read is being started: the status waits for it, as gRPC may be done with
    // the stream as soon as the status has gone out.
    bool readStarting_ = false;
    ServerCall::Completion statusCompletion_;
    std::shared_ptr<ServerStream> self_;
};

}  // namespace ondrel::platform::grpc
