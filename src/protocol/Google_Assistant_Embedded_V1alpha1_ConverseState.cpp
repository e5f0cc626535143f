/*
 * Gives the message its full name and the name of its single field, number 1; the bytes themselves
 * live in the base class.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseState.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseState;

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseState";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "conversation_state"}};
    return names;
}

}  // namespace ondrel
