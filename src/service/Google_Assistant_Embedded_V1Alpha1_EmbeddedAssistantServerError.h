#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace ondrel {

// What a Converse session's receive throws once the client has nothing more to
// send (or sent something that is not a ConverseRequest). It has one case, so all
// its values are equal.
class Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError : public std::exception {
public:
    enum class Case { endOfStream };

    static Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError endOfStream() {
        return {};
    }

    Case errorCase() const { return Case::endOfStream; }
    const char* what() const noexcept override { return "endOfStream"; }

    friend bool operator==(const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError&,
                           const Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError&) {
        return true;
    }
};

}  // namespace ondrel

template <>
struct std::hash<ondrel::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError> {
    std::size_t operator()(
        const ondrel::Google_Assistant_Embedded_V1Alpha1_EmbeddedAssistantServerError&)
        const noexcept {
        return 0;
    }
};
