#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/protobuf/BytesMessage.h"
#include "platform/protobuf/NameMap.h"

namespace ondrel {

// What the service needs to carry a conversation from one turn to the next; opaque here.
class Google_Assistant_Embedded_V1alpha1_ConverseState
    : public platform::protobuf::BytesMessage<Google_Assistant_Embedded_V1alpha1_ConverseState> {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::string& conversationState() const { return _bytes; }
    void setConversationState(std::string value) { _bytes = std::move(value); }
};

}  // namespace ondrel
