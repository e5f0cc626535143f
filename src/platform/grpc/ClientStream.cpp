/*
 * Drives one bidirectional call through gRPC's callback API. Incoming messages go from OnReadDone
 * into the MessageQueue, which asks for the next read; outgoing ones wait in the write slot until
 * pump starts them, and each finished write pumps again. A hold on the reactor keeps OnDone away
 * until reads have ended and the slot is idle. mutex_ guards the flags and the slot, and is not
 * held while the queue's callbacks or the completions passed to start and closeSending run.
 */
#include "platform/grpc/ClientStream.h"

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/stub_options.h>

#include "platform/ThreadSanitizer.h"
#include "platform/grpc/ChannelReleaser.h"
#include "platform/grpc/Conversions.h"

namespace ondrel::platform::grpc {

// The queue gets a bare this: a shared pointer would form a cycle, since the stream owns the
// queue.
ClientStream::ClientStream(std::shared_ptr<::grpc::Channel> channel, std::string methodPath,
                           std::optional<std::string> host)
    : channel_(std::move(channel)),
      methodPath_(std::move(methodPath)),
      host_(std::move(host)),
      incoming_(MessageQueue::create([this] { startRead(); })) {}

void ClientStream::start(const Metadata& metadata, Call::Completion completion) {
    {
        std::lock_guard lock(mutex_);
        if (started_) {
            throw Error("the call has already been started");
        }
        // Checked before anything is changed, so a throw here leaves the call free to be started
        // with other metadata.
        metadata.requireSendable();
        started_ = true;
        completion_ = std::move(completion);
        // This reference to itself lasts until OnDone takes it.
        self_ = shared_from_this();
    }
    // From here on other threads may send and close; what they ask for waits in the
    // write slot until the stream is bound, and the pump below starts it.
    for (const auto& [key, value] : metadata.entries()) {
        context_.AddMetadata(key, value);
    }
    if (host_) {
        context_.set_authority(*host_);
    }
    ::grpc::GenericStub stub(channel_);
    stub.PrepareBidiStreamingCall(&context_, methodPath_, ::grpc::StubOptions(), this);
    // The hold keeps the call open for what is started from outside the reactions;
    // pump gives it back once no more can come.
    handOff(this);
    AddHold();
    startRead();
    {
        std::lock_guard lock(mutex_);
        // From here on a send on another thread may start its own write, even before StartCall;
        // gRPC keeps such operations until the call starts.
        bound_ = true;
    }
    handOff(this);
    StartCall();
    // Picks up sends and a close that were queued while bound_ was still false.
    pump();
}

void ClientStream::send(std::string bytes, Call::SendErrorHandler onError) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            throw Error("the call has not been started");
        }
        if (writes_.closeRequested()) {
            throw Error("the sending side of the call is closed");
        }
        if (readsEnded_ || holdReleased_) {
            throw Error("the call has ended");
        }
        // The bytes wait in the closure and are put into writeBuffer_ only when their turn comes,
        // because the write before may still be using it. gRPC keeps the pointer until
        // OnWriteDone, hence a member and not a local.
        writes_.push({[this, bytes = std::move(bytes)] {
                          writeBuffer_ = toByteBuffer(bytes);
                          handOff(this);
                          StartWrite(&writeBuffer_);
                      },
                      [onError = std::move(onError)](bool ok) {
                          if (!ok && onError) {
                              onError(Error("the message could not be sent: the call has ended"));
                          }
                      }});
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
    // The lock is already released: the callback may run right here and call send, which takes it
    // again.
    incoming_->receive(std::move(callback));
}

void ClientStream::closeSending(Call::CloseCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) {
            throw Error("the call has not been started");
        }
        if (writes_.closeRequested()) {
            throw Error("the sending side of the call is already closed");
        }
        if (!holdReleased_) {
            writes_.close({[this] {
                               handOff(this);
                               StartWritesDone();
                           },
                           // Closed either way: after a failure the stream has no
                           // sending side left.
                           [completion = std::move(completion)](bool) {
                               if (completion) {
                                   completion();
                               }
                           }});
            // A moved-from std::function may still hold its target; clearing it keeps the check
            // below from calling the completion a second time.
            completion = nullptr;
        } else {
            // The call is over; there is no sending side left to close.
            writes_.close({});
        }
    }
    if (completion) {
        completion();
        return;
    }
    pump();
}

void ClientStream::abandon() {
    incoming_->abandon();
}

void ClientStream::startRead() {
    // Safe from outside the reactions too: the hold is kept until the reads have
    // ended, and a read is only ever started before that.
    handOff(this);
    StartRead(&readBuffer_);
}

void ClientStream::pump() {
    std::unique_lock lock(mutex_);
    if (!bound_ || holdReleased_) {
        return;
    }
    if (writes_.startNext(lock)) {
        return;
    }
    if (readsEnded_ && writes_.idle()) {
        // Set under the lock so that just one thread gives the hold back. The lock goes first
        // because OnDone may follow RemoveHold and needs it, and may let the stream be destroyed.
        holdReleased_ = true;
        lock.unlock();
        handOff(this);
        RemoveHold();
    }
}

void ClientStream::finishWrite(bool ok) {
    writes_.finish(mutex_, ok);
    pump();
}

void ClientStream::OnReadInitialMetadataDone(bool ok) {
    takeOver(this);
    std::lock_guard lock(mutex_);
    initialMetadataReceived_ = ok;
}

void ClientStream::OnReadDone(bool ok) {
    takeOver(this);
    if (ok) {
        // The bytes are copied out before push runs, since push may start a read that overwrites
        // readBuffer_.
        incoming_->push(fromByteBuffer(readBuffer_));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Set before the receivers hear of the end, so a send made from their callbacks is
        // refused.
        readsEnded_ = true;
    }
    incoming_->end();
    pump();
}

void ClientStream::OnWriteDone(bool ok) {
    takeOver(this);
    finishWrite(ok);
}

void ClientStream::OnWritesDoneDone(bool ok) {
    takeOver(this);
    finishWrite(ok);
}

void ClientStream::OnDone(const ::grpc::Status& status) {
    takeOver(this);
    std::shared_ptr<ClientStream> keepAlive;
    Call::Completion completion;
    bool haveInitialMetadata = false;
    {
        std::lock_guard lock(mutex_);
        // Moving the reference out breaks the cycle, while the local keeps the stream alive
        // through the completion.
        keepAlive = std::move(self_);
        completion = std::move(completion_);
        haveInitialMetadata = initialMetadataReceived_;
    }
    CallResult result;
    result.statusCode = static_cast<int>(status.error_code());
    if (!status.error_message().empty()) {
        result.statusMessage = status.error_message();
    }
    // gRPC allows the initial metadata to be asked for only once it has arrived, and a call that
    // fails early may have none.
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
