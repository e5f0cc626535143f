#pragma once

#include <memory>

namespace ondrel::platform::grpc {

// Drops references to gRPC channels, and to what holds them, on a thread of its
// own. A grpc::Channel whose last reference goes away on one of gRPC's callback
// threads shuts down the completion queue that is running that very callback, and
// gRPC aborts. Calls end, and may be let go, on exactly those threads; so the layer
// releases its channels and its finished streams (whose ClientContext holds the
// channel as well) only through here.
class ChannelReleaser {
public:
    static void release(std::shared_ptr<void> holder);
};

}  // namespace ondrel::platform::grpc
