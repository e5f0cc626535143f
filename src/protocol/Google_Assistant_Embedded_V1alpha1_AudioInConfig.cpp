/*
 * Gives the input configuration its schema names and fills its two fields from a reader. The field
 * numbers in decodeMessage, in nameMap and in the header's traverse have to agree, or a value
 * would be written under one number and read under another.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioInConfig.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_AudioInConfig;

const platform::protobuf::NameMap& Self::Encoding::nameMap() {
    static const platform::protobuf::NameMap names{
        {0, "ENCODING_UNSPECIFIED"}, {1, "LINEAR16"}, {2, "FLAC"}};
    return names;
}

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.AudioInConfig";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "encoding"}, {2, "sample_rate_hertz"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        switch (field.number) {
            case 1:
                // No check against the table of names: a number it lacks is accepted.
                _encoding = Encoding(reader.readInt32(field));
                return true;
            case 2:
                _sampleRateHertz = reader.readInt32(field);
                return true;
            default:
                return false;
        }
    });
}

}  // namespace ondrel
