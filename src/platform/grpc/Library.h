#pragma once

namespace ondrel::platform::grpc {

// Initialises the gRPC library once for the process; later calls do nothing. Every
// channel and server of this layer calls it before it is made.
void initializeLibrary();

}  // namespace ondrel::platform::grpc
