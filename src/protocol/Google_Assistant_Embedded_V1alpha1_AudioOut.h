#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"

namespace ondrel {

// One piece of the reply audio, in the encoding the request asked for.
class Google_Assistant_Embedded_V1alpha1_AudioOut {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::string& audioData() const { return _audioData; }
    void setAudioData(std::string value) { _audioData = std::move(value); }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    std::string serializedBytes() const;
    static Google_Assistant_Embedded_V1alpha1_AudioOut parse(std::string_view bytes);

    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_AudioOut&,
                           const Google_Assistant_Embedded_V1alpha1_AudioOut&) = default;
    friend std::ostream& operator<<(std::ostream& out,
                                    const Google_Assistant_Embedded_V1alpha1_AudioOut& message);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        if (!_audioData.empty()) {
            visitor.visitBytes(_audioData, 1);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    std::string _audioData;
    std::string _unknownFields;
};

}  // namespace ondrel
