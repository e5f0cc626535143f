#include "platform/grpc/ServerStream.h"

#include "platform/grpc/ByteBuffers.h"
#include "platform/grpc/ThreadSanitizer.h"

namespace ondrel::platform::grpc {

namespace {

Metadata toMetadata(const std::multimap<::grpc::string_ref, ::grpc::string_ref>& map) {
    Metadata metadata;
    for (const auto& [key, value] : map) {
        metadata.add(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
    }
    return metadata;
}

void checkEntries(const Metadata& metadata) {
    for (const auto& entry : metadata.entries()) {
        if (!Metadata::isValidEntry(entry)) {
            throw Error("metadata entry \"" + entry.first + "\" cannot be sent");
        }
    }
}

}  // namespace

ServerStream::ServerStream(::grpc::GenericCallbackServerContext* context)
    : context_(context),
      host_(context->host()),
      methodPath_(context->method()),
      peer_(context->peer()),
      requestMetadata_(toMetadata(context->client_metadata())) {}

void ServerStream::begin() {
    self_ = shared_from_this();
    handOff(this);
    StartRead(&readBuffer_);
}

void ServerStream::sendInitialMetadata(const Metadata& metadata,
                                       ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (initialMetadataSent_ || statusRequested_) {
            throw Error("the call's initial metadata has already been sent");
        }
        checkEntries(metadata);
        for (const auto& [key, value] : metadata.entries()) {
            context_->AddInitialMetadata(key, value);
        }
        initialMetadataSent_ = true;
        operations_.push_back({true, {}, std::move(completion)});
    }
    pump();
}

void ServerStream::receive(ServerCall::ReceiveCallback callback) {
    incoming_.receive(std::move(callback));
}

void ServerStream::send(std::string bytes, ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (statusRequested_) {
            throw Error("the call's status has already been sent");
        }
        initialMetadataSent_ = true;  // gRPC sends it with the first message
        operations_.push_back({false, std::move(bytes), std::move(completion)});
    }
    pump();
}

void ServerStream::sendStatus(int code, std::string message, const Metadata& trailingMetadata,
                              ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (statusRequested_) {
            throw Error("the call's status has already been sent");
        }
        checkEntries(trailingMetadata);
        for (const auto& [key, value] : trailingMetadata.entries()) {
            context_->AddTrailingMetadata(key, value);
        }
        requestStatusLocked(::grpc::Status(static_cast<::grpc::StatusCode>(code), message),
                            std::move(completion));
    }
    pump();
}

void ServerStream::abandon() {
    {
        std::lock_guard lock(mutex_);
        if (statusRequested_) {
            return;
        }
        requestStatusLocked(initialMetadataSent_
                                ? ::grpc::Status(::grpc::StatusCode::UNKNOWN,
                                                 "the server dropped the call without a status")
                                : ::grpc::Status(::grpc::StatusCode::UNIMPLEMENTED, ""),
                            nullptr);
    }
    pump();
}

void ServerStream::requestStatusLocked(::grpc::Status status, ServerCall::Completion completion) {
    statusRequested_ = true;
    status_ = std::move(status);
    statusCompletion_ = std::move(completion);
}

void ServerStream::pump() {
    std::unique_lock lock(mutex_);
    if (slotBusy_) {
        return;
    }
    if (!operations_.empty()) {
        PendingOperation operation = std::move(operations_.front());
        operations_.pop_front();
        slotBusy_ = true;
        inFlightCompletion_ = std::move(operation.completion);
        if (operation.initialMetadata) {
            lock.unlock();
            handOff(this);
            StartSendInitialMetadata();
        } else {
            writeBuffer_ = toByteBuffer(operation.bytes);
            lock.unlock();
            handOff(this);
            StartWrite(&writeBuffer_);
        }
        return;
    }
    if (statusRequested_ && !statusStarted_) {
        statusStarted_ = true;
        slotBusy_ = true;  // for good: nothing follows the status
        ::grpc::Status status = status_;
        lock.unlock();
        handOff(this);
        Finish(std::move(status));
    }
}

void ServerStream::finishSlot(bool ok) {
    ServerCall::Completion completion;
    {
        std::lock_guard lock(mutex_);
        completion = std::move(inFlightCompletion_);
        inFlightCompletion_ = nullptr;
        slotBusy_ = false;
    }
    if (completion) {
        completion(ok);
    }
    pump();
}

void ServerStream::OnSendInitialMetadataDone(bool ok) {
    takeOver(this);
    finishSlot(ok);
}

void ServerStream::OnWriteDone(bool ok) {
    takeOver(this);
    finishSlot(ok);
}

void ServerStream::OnReadDone(bool ok) {
    takeOver(this);
    if (ok) {
        incoming_.pushThenRead(fromByteBuffer(readBuffer_), [this] {
            handOff(this);
            StartRead(&readBuffer_);
        });
        return;
    }
    incoming_.end();
    incoming_.flush();
}

void ServerStream::OnDone() {
    takeOver(this);
    std::shared_ptr<ServerStream> keepAlive;
    ServerCall::Completion completion;
    {
        std::lock_guard lock(mutex_);
        keepAlive = std::move(self_);
        completion = std::move(statusCompletion_);
    }
    if (completion) {
        completion(!context_->IsCancelled());
    }
    // keepAlive may hold the last reference: nothing of this object is touched below.
}

}  // namespace ondrel::platform::grpc
