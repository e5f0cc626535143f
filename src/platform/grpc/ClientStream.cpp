#include "platform/grpc/ClientStream.h"

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/stub_options.h>

#include "platform/grpc/ByteBuffers.h"
#include "platform/grpc/ChannelReleaser.h"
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

}  // namespace

ClientStream::ClientStream(std::shared_ptr<::grpc::Channel> channel, std::string methodPath,
                           std::optional<std::string> host)
    : channel_(std::move(channel)), methodPath_(std::move(methodPath)), host_(std::move(host)) {}

void ClientStream::start(const Metadata& metadata, Call::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            throw Error("the call has already been started");
        }
        for (const auto& entry : metadata.entries()) {
            // gRPC would end the call with an internal error; say which key instead.
            // The value is left out: it may be a credential.
            if (!Metadata::isValidEntry(entry)) {
                throw Error("metadata entry \"" + entry.first + "\" cannot be sent");
            }
        }
        started_ = true;
        completion_ = std::move(completion);
        self_ = shared_from_this();
    }
    for (const auto& [key, value] : metadata.entries()) {
        context_.AddMetadata(key, value);
    }
    if (host_) {
        context_.set_authority(*host_);
    }
    ::grpc::GenericStub stub(channel_);
    stub.PrepareBidiStreamingCall(&context_, methodPath_, ::grpc::StubOptions(), this);
    // The hold keeps the call open for sends made from outside the reactions; pump
    // gives it back once no more can come.
    handOff(this);
    AddHold();
    handOff(this);
    StartRead(&readBuffer_);
    handOff(this);
    StartCall();
}

void ClientStream::send(std::string bytes, Call::SendErrorHandler onError) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            throw Error("the call has not been started");
        }
        if (closeRequested_) {
            throw Error("the sending side of the call is closed");
        }
        if (readsEnded_ || holdReleased_) {
            throw Error("the call has ended");
        }
        writes_.push_back({std::move(bytes), std::move(onError)});
    }
    pump();
}

void ClientStream::receive(Call::ReceiveCallback callback) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            throw Error("the call has not been started");
        }
    }
    incoming_.receive(std::move(callback));
}

void ClientStream::closeSending(Call::CloseCompletion completion) {
    bool callNow = false;
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            throw Error("the call has not been started");
        }
        if (closeRequested_) {
            throw Error("the sending side of the call is already closed");
        }
        closeRequested_ = true;
        if (holdReleased_) {
            // The call is over; there is no sending side left to close.
            callNow = true;
        } else {
            closeCompletion_ = std::move(completion);
        }
    }
    if (callNow) {
        if (completion) {
            completion();
        }
        return;
    }
    pump();
}

void ClientStream::pump() {
    std::unique_lock lock(mutex_);
    if (writeSlotBusy_ || holdReleased_) {
        return;
    }
    if (!writes_.empty()) {
        PendingWrite write = std::move(writes_.front());
        writes_.pop_front();
        writeBuffer_ = toByteBuffer(write.bytes);
        inFlightErrorHandler_ = std::move(write.onError);
        writeSlotBusy_ = true;
        lock.unlock();
        handOff(this);
        StartWrite(&writeBuffer_);
        return;
    }
    if (closeRequested_ && !closeStarted_) {
        closeStarted_ = true;
        writeSlotBusy_ = true;
        lock.unlock();
        handOff(this);
        StartWritesDone();
        return;
    }
    if (closeDone_ || readsEnded_) {
        holdReleased_ = true;
        lock.unlock();
        handOff(this);
        RemoveHold();
    }
}

void ClientStream::OnReadInitialMetadataDone(bool ok) {
    takeOver(this);
    std::lock_guard lock(mutex_);
    initialMetadataReceived_ = ok;
}

void ClientStream::OnReadDone(bool ok) {
    takeOver(this);
    if (ok) {
        incoming_.pushThenRead(fromByteBuffer(readBuffer_), [this] {
            handOff(this);
            StartRead(&readBuffer_);
        });
        return;
    }
    incoming_.end();
    {
        std::lock_guard lock(mutex_);
        readsEnded_ = true;
    }
    incoming_.flush();
    pump();
}

void ClientStream::OnWriteDone(bool ok) {
    takeOver(this);
    Call::SendErrorHandler onError;
    {
        std::lock_guard lock(mutex_);
        onError = std::move(inFlightErrorHandler_);
        inFlightErrorHandler_ = nullptr;
        writeSlotBusy_ = false;
    }
    if (!ok && onError) {
        onError(Error("the message could not be sent: the call has ended"));
    }
    pump();
}

void ClientStream::OnWritesDoneDone(bool /*ok*/) {
    takeOver(this);
    // Closed either way: after a failure the stream has no sending side left.
    Call::CloseCompletion completion;
    {
        std::lock_guard lock(mutex_);
        completion = std::move(closeCompletion_);
        closeCompletion_ = nullptr;
        writeSlotBusy_ = false;
        closeDone_ = true;
    }
    if (completion) {
        completion();
    }
    pump();
}

void ClientStream::OnDone(const ::grpc::Status& status) {
    takeOver(this);
    std::shared_ptr<ClientStream> keepAlive;
    Call::Completion completion;
    bool haveInitialMetadata = false;
    {
        std::lock_guard lock(mutex_);
        keepAlive = std::move(self_);
        completion = std::move(completion_);
        haveInitialMetadata = initialMetadataReceived_;
    }
    CallResult result;
    result.statusCode = static_cast<int>(status.error_code());
    if (!status.error_message().empty()) {
        result.statusMessage = status.error_message();
    }
    if (haveInitialMetadata) {
        result.initialMetadata = toMetadata(context_.GetServerInitialMetadata());
    }
    result.trailingMetadata = toMetadata(context_.GetServerTrailingMetadata());
    if (completion) {
        completion(result);
    }
    ChannelReleaser::release(std::move(keepAlive));
}

}  // namespace ondrel::platform::grpc
