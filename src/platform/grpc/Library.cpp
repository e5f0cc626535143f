#include "platform/grpc/Library.h"

#include <grpc/grpc.h>

namespace ondrel::platform::grpc {

void initializeLibrary() {
    // Never balanced by grpc_shutdown: calls may still be finishing on gRPC's own
    // threads while the process exits, and the library must outlive them.
    static const bool initialized = [] {
        grpc_init();
        return true;
    }();
    (void)initialized;
}

}  // namespace ondrel::platform::grpc
