#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseState.h"

#include <ostream>

#include "platform/protobuf/Message.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseState;

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseState";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "conversation_state"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        if (field.number != 1) {
            return false;
        }
        reader.readBytes(field, _conversationState);
        return true;
    });
}

std::string Self::serializedBytes() const {
    return platform::protobuf::encode(*this);
}

Self Self::parse(std::string_view bytes) {
    return platform::protobuf::decode<Self>(bytes);
}

std::ostream& operator<<(std::ostream& out, const Self& message) {
    return out << platform::protobuf::debugDescription(message);
}

}  // namespace ondrel
