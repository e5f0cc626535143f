/*
 * Forwards the operations of a call to its ServerStream and keeps no state besides that reference.
 * The stream may outlive the handle, as it holds itself until OnDone. The references the accessors
 * return point into the stream, so keep the handle while using them.
 */
#include "platform/grpc/ServerCall.h"

#include "platform/grpc/ServerStream.h"

namespace ondrel::platform::grpc {

ServerCall::ServerCall(std::shared_ptr<ServerStream> stream) : stream_(std::move(stream)) {}

ServerCall::~ServerCall() {
    // This has no effect on the status when one was already asked for; that one still goes out.
    stream_->abandon();
}

const std::string& ServerCall::host() const {
    return stream_->host();
}
const std::string& ServerCall::methodPath() const {
    return stream_->methodPath();
}
const std::string& ServerCall::peer() const {
    return stream_->peer();
}
const Metadata& ServerCall::requestMetadata() const {
    return stream_->requestMetadata();
}

void ServerCall::sendInitialMetadata(const Metadata& metadata, Completion completion) {
    stream_->sendInitialMetadata(metadata, std::move(completion));
}

void ServerCall::receive(ReceiveCallback callback) {
    stream_->receive(std::move(callback));
}

void ServerCall::send(std::string bytes, Completion completion) {
    stream_->send(std::move(bytes), std::move(completion));
}

void ServerCall::sendStatus(int code, std::string message, const Metadata& trailingMetadata,
                            Completion completion) {
    stream_->sendStatus(code, std::move(message), trailingMetadata, std::move(completion));
}

}  // namespace ondrel::platform::grpc
