/*
 * Supplies the reply audio message's full schema name and the schema name of its field 1, which
 * the header exposes as audioData.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioOut.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_AudioOut;

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.AudioOut";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "audio_data"}};
    return names;
}

}  // namespace ondrel
