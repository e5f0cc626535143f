#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/grpc/CallResult.h"

namespace ondrel {

// What the receives of a Converse call report instead of a response. The client
// itself only produces endOfStream and invalidMessageReceived; `error` carries a
// call's final result for callers that want to treat one as an error.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError : public std::exception {
public:
    enum class Case { error, endOfStream, invalidMessageReceived };

    static Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError error(
        platform::grpc::CallResult c);
    static Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError endOfStream();
    static Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError invalidMessageReceived();

    Case errorCase() const { return case_; }
    // The call result of the `error` case.
    const std::optional<platform::grpc::CallResult>& callResult() const { return callResult_; }

    // The case's name, "endOfStream", as the log lines write it.
    const char* what() const noexcept override;
    // A sentence for people.
    std::string localizedDescription() const;

    friend bool operator==(
        const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError& a,
        const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError& b) {
        return a.case_ == b.case_;
    }

private:
    explicit Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantClientError(
        Case c, std::optional<platform::grpc::CallResult> result = std::nullopt)
        : case_(c), callResult_(std::move(result)) {}

    Case case_;
    std::optional<platform::grpc::CallResult> callResult_;
};

}  // namespace ondrel
