/*
 * Passes every operation on to one shared ClientStream, which keeps the call's state and makes the
 * checks; the handle itself only decides what happens when it goes away.
 */
#include "platform/grpc/Call.h"

#include "platform/grpc/ChannelReleaser.h"
#include "platform/grpc/ClientStream.h"

namespace ondrel::platform::grpc {

Call::Call(std::shared_ptr<::grpc::Channel> channel, std::string methodPath,
           std::optional<std::string> host)
    : stream_(std::make_shared<ClientStream>(std::move(channel), std::move(methodPath),
                                             std::move(host))) {}

Call::~Call() {
    // Abandoning first restarts a read that a full queue held back, so the stream can reach its
    // end. A stream that was never started has no other owner and is destroyed by the release.
    stream_->abandon();
    ChannelReleaser::release(std::move(stream_));
}

const std::string& Call::methodPath() const {
    return stream_->methodPath();
}

void Call::start(const Metadata& metadata, Completion completion) {
    stream_->start(metadata, std::move(completion));
}

void Call::send(std::string bytes, SendErrorHandler onError) {
    stream_->send(std::move(bytes), std::move(onError));
}

void Call::receive(ReceiveCallback callback) {
    stream_->receive(std::move(callback));
}

void Call::closeSending(CloseCompletion completion) {
    stream_->closeSending(std::move(completion));
}

}  // namespace ondrel::platform::grpc
