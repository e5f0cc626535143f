#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"

namespace ondrel {

// What the service needs to carry a conversation from one turn to the next; opaque here.
class Google_Assistant_Embedded_V1alpha1_ConverseState {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::string& conversationState() const { return _conversationState; }
    void setConversationState(std::string value) { _conversationState = std::move(value); }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    std::string serializedBytes() const;
    static Google_Assistant_Embedded_V1alpha1_ConverseState parse(std::string_view bytes);

    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_ConverseState&,
                           const Google_Assistant_Embedded_V1alpha1_ConverseState&) = default;
    friend std::ostream& operator<<(
        std::ostream& out, const Google_Assistant_Embedded_V1alpha1_ConverseState& message);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        if (!_conversationState.empty()) {
            visitor.visitBytes(_conversationState, 1);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    std::string _conversationState;
    std::string _unknownFields;
};

}  // namespace ondrel
