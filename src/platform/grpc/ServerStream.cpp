/*
 * Drives one call along a read path and a write path that share mutex_. startRead asks gRPC for a
 * message, OnReadDone pushes it into incoming_, and the queue calls startRead for more. Each
 * sending operation queues a closure in writes_ under the lock; pump starts one when the slot is
 * free, and its reaction frees the slot and pumps again. The status goes last, and OnDone then
 * gives up self_, which until then keeps valid the bare this that the closures hold.
 */
#include "platform/grpc/ServerStream.h"

#include "platform/ThreadSanitizer.h"
#include "platform/grpc/Conversions.h"

namespace ondrel::platform::grpc {

// The request's details are copied into const members, so the accessors need no lock and do not
// depend on how long context lives.
ServerStream::ServerStream(::grpc::GenericCallbackServerContext* context)
    : context_(context),
      host_(context->host()),
      methodPath_(context->method()),
      peer_(context->peer()),
      requestMetadata_(toMetadata(context->client_metadata())),
      incoming_(MessageQueue::create([this] { startRead(); })) {}

void ServerStream::begin() {
    self_ = shared_from_this();
    startRead();
}

void ServerStream::sendInitialMetadata(const Metadata& metadata,
                                       ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (initialMetadataSent_ || writes_.closeRequested()) {
            throw Error("the call's initial metadata has already been sent");
        }
        // Checked before the loop, so a refused entry throws with the context and the flag
        // untouched.
        metadata.requireSendable();
        for (const auto& [key, value] : metadata.entries()) {
            context_->AddInitialMetadata(key, value);
        }
        initialMetadataSent_ = true;
        writes_.push({[this] {
                          handOff(this);
                          StartSendInitialMetadata();
                      },
                      std::move(completion)});
    }
    pump();
}

void ServerStream::receive(ServerCall::ReceiveCallback callback) {
    incoming_->receive(std::move(callback));
}

void ServerStream::send(std::string bytes, ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (writes_.closeRequested()) {
            throw Error("the call's status has already been sent");
        }
        initialMetadataSent_ = true;  // gRPC sends it with the first message
        writes_.push({[this, bytes = std::move(bytes)] {
                          // Filled only when the write starts, as the single writeBuffer_ must
                          // hold the message before it until that one's OnWriteDone.
                          writeBuffer_ = toByteBuffer(bytes);
                          handOff(this);
                          StartWrite(&writeBuffer_);
                      },
                      std::move(completion)});
    }
    pump();
}

void ServerStream::sendStatus(int code, std::string message, const Metadata& trailingMetadata,
                              ServerCall::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (writes_.closeRequested()) {
            throw Error("the call's status has already been sent");
        }
        trailingMetadata.requireSendable();
        for (const auto& [key, value] : trailingMetadata.entries()) {
            context_->AddTrailingMetadata(key, value);
        }
        requestStatusLocked(::grpc::Status(static_cast<::grpc::StatusCode>(code), message),
                            std::move(completion));
    }
    pump();
}

void ServerStream::abandon() {
    incoming_->abandon();
    {
        std::lock_guard lock(mutex_);
        if (writes_.closeRequested()) {
            return;
        }
        // send sets initialMetadataSent_ too, so false means that neither metadata nor a message
        // was ever asked for.
        requestStatusLocked(initialMetadataSent_
                                ? ::grpc::Status(::grpc::StatusCode::UNKNOWN,
                                                 "the server dropped the call without a status")
                                : ::grpc::Status(::grpc::StatusCode::UNIMPLEMENTED, ""),
                            nullptr);
    }
    pump();
}

void ServerStream::requestStatusLocked(::grpc::Status status, ServerCall::Completion completion) {
    statusCompletion_ = std::move(completion);
    // Nothing follows the status, so the slot is never freed again: the status has
    // no reaction of its own but OnDone.
    writes_.close({[this, status = std::move(status)] {
                       handOff(this);
                       Finish(status);
                   },
                   nullptr});
}

void ServerStream::startRead() {
    {
        std::lock_guard lock(mutex_);
        // Tests started, not requested: while messages ahead of the status are still going out,
        // reading goes on.
        if (writes_.closeStarted()) {
            // The call is over; OnDone ends the queue.
            return;
        }
        readStarting_ = true;
    }
    handOff(this);
    StartRead(&readBuffer_);
    {
        std::lock_guard lock(mutex_);
        readStarting_ = false;
    }
    // A status that was due while readStarting_ was set has been held back by pump. With no write
    // in flight, no write reaction would come to start it, so this does.
    pump();
}

void ServerStream::pump() {
    std::unique_lock lock(mutex_);
    writes_.startNext(lock, /*holdClosing=*/readStarting_);
}

void ServerStream::finishWrite(bool ok) {
    writes_.finish(mutex_, ok);
    // finish frees the slot before it runs the completion, so a completion that sends again may
    // start that write itself; this pump then finds the slot busy and does nothing.
    pump();
}

void ServerStream::OnSendInitialMetadataDone(bool ok) {
    takeOver(this);
    finishWrite(ok);
}

void ServerStream::OnWriteDone(bool ok) {
    takeOver(this);
    finishWrite(ok);
}

void ServerStream::OnReadDone(bool ok) {
    takeOver(this);
    if (ok) {
        incoming_->push(fromByteBuffer(readBuffer_));
        return;
    }
    incoming_->end();
}

void ServerStream::OnDone() {
    takeOver(this);
    std::shared_ptr<ServerStream> keepAlive;
    ServerCall::Completion completion;
    {
        std::lock_guard lock(mutex_);
        // Moved to a local, since dropping the last reference here would destroy mutex_ while it
        // is locked.
        keepAlive = std::move(self_);
        completion = std::move(statusCompletion_);
    }
    // Reading may have been held back when the status went out; nothing more comes.
    incoming_->end();
    if (completion) {
        completion(!context_->IsCancelled());
    }
    // keepAlive may hold the last reference: nothing of this object is touched below.
}

}  // namespace ondrel::platform::grpc
