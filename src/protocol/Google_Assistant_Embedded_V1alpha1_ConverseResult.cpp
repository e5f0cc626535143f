/*
 * Supplies the names and the decoding for a message whose five values are plain members, with no
 * shared storage and no record of which were received. decodeMessage reads each known field into
 * its member, so a field missing from the input keeps the value the object had before.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResult.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseResult;

const platform::protobuf::NameMap& Self::MicrophoneMode::nameMap() {
    static const platform::protobuf::NameMap names{
        {0, "MICROPHONE_MODE_UNSPECIFIED"}, {1, "CLOSE_MICROPHONE"}, {2, "DIALOG_FOLLOW_ON"}};
    return names;
}

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseResult";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "spoken_request_text"},
                                                   {2, "spoken_response_text"},
                                                   {3, "conversation_state"},
                                                   {4, "microphone_mode"},
                                                   {5, "volume_percentage"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        switch (field.number) {
            case 1:
                reader.readString(field, _spokenRequestText);
                return true;
            case 2:
                reader.readString(field, _spokenResponseText);
                return true;
            case 3:
                // Read as bytes, unlike the two texts above, to match visitBytes in traverse; the
                // content need not be text.
                reader.readBytes(field, _conversationState);
                return true;
            case 4:
                // No range check is made here, so a number without a name, such as 3, is wrapped
                // as well.
                _microphoneMode = MicrophoneMode(reader.readInt32(field));
                return true;
            case 5:
                // Each occurrence overwrites the last: 40 followed by 60 leaves 60.
                _volumePercentage = reader.readInt32(field);
                return true;
            default:
                return false;
        }
    });
}

}  // namespace ondrel
