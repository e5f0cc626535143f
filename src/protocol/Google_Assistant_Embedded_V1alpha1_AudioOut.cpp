#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioOut.h"

#include <ostream>

#include "platform/protobuf/Message.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_AudioOut;

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.AudioOut";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "audio_data"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        if (field.number != 1) {
            return false;
        }
        reader.readBytes(field, _audioData);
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
