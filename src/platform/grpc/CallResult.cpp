/*
 * Turns a finished call's result into one line of text for people to read, looking the status
 * number up in a table of names and writing "none" for a message or metadata that is absent.
 */
#include "platform/grpc/CallResult.h"

#include <array>

namespace ondrel::platform::grpc {

std::string statusCodeName(int code) {
    // The position in the table is the status code, so the order must not change.
    static constexpr std::array<const char*, 17> names = {
        "OK",
        "CANCELLED",
        "UNKNOWN",
        "INVALID_ARGUMENT",
        "DEADLINE_EXCEEDED",
        "NOT_FOUND",
        "ALREADY_EXISTS",
        "PERMISSION_DENIED",
        "RESOURCE_EXHAUSTED",
        "FAILED_PRECONDITION",
        "ABORTED",
        "OUT_OF_RANGE",
        "UNIMPLEMENTED",
        "INTERNAL",
        "UNAVAILABLE",
        "DATA_LOSS",
        "UNAUTHENTICATED",
    };
    // Code 14 gives "UNAVAILABLE"; 17 and -1 lie outside the table and give "code 17" and "code
    // -1".
    if (code >= 0 && code < static_cast<int>(names.size())) {
        return names[static_cast<std::size_t>(code)];
    }
    return "code " + std::to_string(code);
}

std::string CallResult::description() const {
    std::string out =
        "status " + std::to_string(statusCode) + " (" + statusCodeName(statusCode) + ")";
    out += ", message ";
    out += statusMessage ? "\"" + *statusMessage + "\"" : std::string("none");
    // Only the size is shown, not the content.
    if (resultData) {
        out += ", result " + std::to_string(resultData->size()) + " bytes";
    }
    out += ", initial metadata ";
    out += initialMetadata ? initialMetadata->description() : std::string("none");
    out += ", trailing metadata ";
    out += trailingMetadata ? trailingMetadata->description() : std::string("none");
    return out;
}

}  // namespace ondrel::platform::grpc
