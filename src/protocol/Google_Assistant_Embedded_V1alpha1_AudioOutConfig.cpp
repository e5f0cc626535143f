/*
 * Names the reply audio settings as the schema does and decodes them from a reader. Each of the
 * three field numbers appears in nameMap, in decodeMessage and in the header's traverse, so a new
 * field needs an entry in all three.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioOutConfig.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_AudioOutConfig;

const platform::protobuf::NameMap& Self::Encoding::nameMap() {
    // Number 2 is MP3 here but FLAC in AudioInConfig, so the tables cannot be shared.
    static const platform::protobuf::NameMap names{
        {0, "ENCODING_UNSPECIFIED"}, {1, "LINEAR16"}, {2, "MP3"}, {3, "OPUS_IN_OGG"}};
    return names;
}

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.AudioOutConfig";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{
        {1, "encoding"}, {2, "sample_rate_hertz"}, {3, "volume_percentage"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        switch (field.number) {
            case 1:
                _encoding = Encoding(reader.readInt32(field));
                return true;
            case 2:
                _sampleRateHertz = reader.readInt32(field);
                return true;
            case 3:
                _volumePercentage = reader.readInt32(field);
                return true;
            // False marks the field as not taken by a member.
            default:
                return false;
        }
    });
}

}  // namespace ondrel
