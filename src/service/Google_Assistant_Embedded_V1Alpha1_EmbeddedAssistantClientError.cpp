/*
 * Builds the three kinds of client error through named factories and words each one twice, as a
 * bare case name and as a full sentence.
 */
#include "service/Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError.h"

namespace ondrel {

using ClientError = Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError;

// The only factory that stores a call result; the other two leave callResult_ empty.
ClientError ClientError::error(platform::grpc::CallResult c) {
    return ClientError(Case::error, std::move(c));
}

ClientError ClientError::endOfStream() {
    return ClientError(Case::endOfStream);
}

ClientError ClientError::invalidMessageReceived() {
    return ClientError(Case::invalidMessageReceived);
}

// Returns string literals, so the pointer stays valid after the error object is gone and nothing
// here can throw.
const char* ClientError::what() const noexcept {
    switch (case_) {
        case Case::error:
            return "error";
        case Case::endOfStream:
            return "endOfStream";
        case Case::invalidMessageReceived:
            return "invalidMessageReceived";
    }
    return "error";
}

std::string ClientError::localizedDescription() const {
    switch (case_) {
        case Case::error:
            // The factory for this case supplies a result, so the fallback "The call ended with an
            // error." is for an object that holds none.
            return "The call ended with " +
                   (callResult_ ? callResult_->description() : std::string("an error")) + ".";
        case Case::endOfStream:
            return "The stream has no further message.";
        case Case::invalidMessageReceived:
            return "A message arrived that is not a ConverseResponse.";
    }
    return {};
}

}  // namespace ondrel
