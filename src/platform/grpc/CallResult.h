#pragma once

#include <optional>
#include <string>

#include "platform/grpc/Metadata.h"

namespace ondrel::platform::grpc {

// The final result of a call, as the client sees it when the call has ended.
struct CallResult {
    int statusCode = 0;
    std::optional<std::string> statusMessage;
    // The response of a call that ends with one; a streaming call has none.
    std::optional<std::string> resultData;
    std::optional<Metadata> initialMetadata;
    std::optional<Metadata> trailingMetadata;

    // One line naming the status code, its message and both sets of metadata (whose
    // credential values are masked, see Metadata::description).
    std::string description() const;
};

// The gRPC name of a status code ("OK", "UNAVAILABLE", ...), or "code N" for a
// number gRPC does not define.
std::string statusCodeName(int code);

}  // namespace ondrel::platform::grpc
