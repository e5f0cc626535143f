/*
 * Carries the encoding, sample rate and volume wanted for reply audio as one protobuf message.
 * Setters or decodeMessage fill it, and traverse passes its non-zero fields to a visitor in field
 * number order, followed by the unknown ones. The setters store numbers as given, without a range
 * check.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/protobuf/EnumerationValue.h"
#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"

namespace ondrel {

// How the service is to encode the reply audio, and at what volume.
class Google_Assistant_Embedded_V1alpha1_AudioOutConfig
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_AudioOutConfig> {
public:
    // A type of its own: its numbers mean other things than AudioInConfig's.
    class Encoding : public platform::protobuf::EnumerationValue<Encoding, 3> {
    public:
        static const Encoding encodingUnspecified;
        static const Encoding linear16;
        static const Encoding mp3;
        static const Encoding opusInOgg;

        using EnumerationValue::EnumerationValue;
        static const platform::protobuf::NameMap& nameMap();
    };

    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    Encoding encoding() const { return _encoding; }
    void setEncoding(Encoding value) { _encoding = value; }
    std::int32_t sampleRateHertz() const { return _sampleRateHertz; }
    void setSampleRateHertz(std::int32_t value) { _sampleRateHertz = value; }
    std::int32_t volumePercentage() const { return _volumePercentage; }
    void setVolumePercentage(std::int32_t value) { _volumePercentage = value; }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Memberwise, with _unknownFields compared as a plain string: the same unknown fields in
    // another byte order count as different.
    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_AudioOutConfig&,
                           const Google_Assistant_Embedded_V1alpha1_AudioOutConfig&) = default;

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        if (_encoding.rawValue() != 0) {
            visitor.visitEnum(_encoding, 1);
        }
        if (_sampleRateHertz != 0) {
            visitor.visitInt32(_sampleRateHertz, 2);
        }
        // A volume set to 0 is skipped just like one never set, so whoever receives the visited
        // fields cannot tell silence from no choice. At 50, field 3 is visited.
        if (_volumePercentage != 0) {
            visitor.visitInt32(_volumePercentage, 3);
        }
        // Runs even when every known field is zero, so a message that decoded nothing but unknown
        // fields still passes them on.
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    Encoding _encoding;
    std::int32_t _sampleRateHertz = 0;
    std::int32_t _volumePercentage = 0;
    std::string _unknownFields;
};

// The constants are inline so that several source files can include this header without defining
// them twice at link time. Their numbers must match Encoding::nameMap, or a value would print
// under the wrong name.
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding::encodingUnspecified{0};
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding::linear16{1};
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding::mp3{2};
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioOutConfig::Encoding::opusInOgg{3};

}  // namespace ondrel
