/*
 * Holds the encoding and sample rate of microphone audio as one protobuf message. decodeMessage
 * takes the fields from a reader and traverse hands them on to a visitor, both by the same field
 * numbers. Fields without a member of their own pass through _unknownFields.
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

// How the microphone audio sent in a request is encoded.
class Google_Assistant_Embedded_V1alpha1_AudioInConfig
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_AudioInConfig> {
public:
    class Encoding : public platform::protobuf::EnumerationValue<Encoding, 2> {
    public:
        // Only declared here, as a class is incomplete inside its own body and cannot hold
        // constexpr objects of its own type; the values follow below the outer class.
        static const Encoding encodingUnspecified;
        static const Encoding linear16;
        static const Encoding flac;

        using EnumerationValue::EnumerationValue;
        static const platform::protobuf::NameMap& nameMap();
    };

    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    Encoding encoding() const { return _encoding; }
    void setEncoding(Encoding value) { _encoding = value; }
    std::int32_t sampleRateHertz() const { return _sampleRateHertz; }
    void setSampleRateHertz(std::int32_t value) { _sampleRateHertz = value; }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Compares the unknown fields too, so messages with equal encoding and rate still differ if
    // only one carries extra fields.
    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_AudioInConfig&,
                           const Google_Assistant_Embedded_V1alpha1_AudioInConfig&) = default;

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        // Zero counts as unset and is not visited: with encoding 1 and rate 0 the visitor gets
        // field 1 and the unknown fields, but no field 2.
        if (_encoding.rawValue() != 0) {
            visitor.visitEnum(_encoding, 1);
        }
        if (_sampleRateHertz != 0) {
            visitor.visitInt32(_sampleRateHertz, 2);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    Encoding _encoding;
    std::int32_t _sampleRateHertz = 0;
    std::string _unknownFields;
};

inline constexpr Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding::encodingUnspecified{0};
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding::linear16{1};
inline constexpr Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding
    Google_Assistant_Embedded_V1alpha1_AudioInConfig::Encoding::flac{2};

}  // namespace ondrel
