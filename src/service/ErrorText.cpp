/*
 * Picks the wording of an error for the log by testing its dynamic type, since callers hold it
 * only as a std::exception.
 */
#include "service/ErrorText.h"

#include "platform/grpc/Error.h"
#include "platform/protobuf/DecodingError.h"
#include "platform/protobuf/EncodingError.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError.h"
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError.h"

namespace ondrel {

std::string errorTextualForm(const std::exception& error) {
    // Casting pointers gives null on a mismatch instead of throwing. A client error's what() is
    // already its case name, so it is returned without a wrapper.
    if (dynamic_cast<const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError*>(
            &error) ||
        dynamic_cast<const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError*>(
            &error)) {
        return error.what();
    }
    // A DecodingError whose what() is "x" becomes "DecodingError(x)"; a type matched by none of
    // the tests becomes "Error(x)".
    const char* kind = "Error";
    if (dynamic_cast<const platform::grpc::Error*>(&error)) {
        kind = "GRPCError";
    } else if (dynamic_cast<const platform::protobuf::DecodingError*>(&error)) {
        kind = "DecodingError";
    } else if (dynamic_cast<const platform::protobuf::EncodingError*>(&error)) {
        kind = "EncodingError";
    }
    return std::string(kind) + "(" + error.what() + ")";
}

std::string errorDescription(const std::exception& error) {
    // A client error's what() is only a case name, so the sentence comes from localizedDescription
    // instead.
    if (const auto* client =
            dynamic_cast<const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError*>(
                &error)) {
        return client->localizedDescription();
    }
    return error.what();
}

}  // namespace ondrel
