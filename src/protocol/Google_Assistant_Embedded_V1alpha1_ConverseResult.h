/*
 * Declares a message that keeps its values as direct members, so each copy has its own strings and
 * a write needs no detaching step. Presence is not tracked: traverse treats an empty string or a
 * zero as unset and skips it, which is why there are no has or clear methods. traverse and
 * decodeMessage use the same field numbers for the same members, and a change to one must be made
 * in the other.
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

// The outcome of a turn: what the service heard and said, whether it wants another
// turn, and the state to send with it.
class Google_Assistant_Embedded_V1alpha1_ConverseResult
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_ConverseResult> {
public:
    class MicrophoneMode : public platform::protobuf::EnumerationValue<MicrophoneMode, 2> {
    public:
        // The three constants are only declared here, because the class is still incomplete inside
        // its own body; their constexpr definitions follow the outer class.
        static const MicrophoneMode microphoneModeUnspecified;
        static const MicrophoneMode closeMicrophone;
        static const MicrophoneMode dialogFollowOn;

        using EnumerationValue::EnumerationValue;
        static const platform::protobuf::NameMap& nameMap();
    };

    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::string& spokenRequestText() const { return _spokenRequestText; }
    void setSpokenRequestText(std::string value) { _spokenRequestText = std::move(value); }
    const std::string& spokenResponseText() const { return _spokenResponseText; }
    void setSpokenResponseText(std::string value) { _spokenResponseText = std::move(value); }
    // Held in a std::string but visited as bytes, so it may contain zero bytes; use its size, not
    // a terminator.
    const std::string& conversationState() const { return _conversationState; }
    void setConversationState(std::string value) { _conversationState = std::move(value); }
    MicrophoneMode microphoneMode() const { return _microphoneMode; }
    void setMicrophoneMode(MicrophoneMode value) { _microphoneMode = value; }
    // Zero is also the default, so a volume of 0 cannot be told from one that was never set.
    std::int32_t volumePercentage() const { return _volumePercentage; }
    void setVolumePercentage(std::int32_t value) { _volumePercentage = value; }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Compares the base and every member, unknown fields included; a member added later is covered
    // without further work.
    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_ConverseResult&,
                           const Google_Assistant_Embedded_V1alpha1_ConverseResult&) = default;

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        if (!_spokenRequestText.empty()) {
            visitor.visitString(_spokenRequestText, 1);
        }
        if (!_spokenResponseText.empty()) {
            visitor.visitString(_spokenResponseText, 2);
        }
        if (!_conversationState.empty()) {
            visitor.visitBytes(_conversationState, 3);
        }
        // Tests the number itself, so only 0 is skipped and a value without a name is still
        // visited.
        if (_microphoneMode.rawValue() != 0) {
            visitor.visitEnum(_microphoneMode, 4);
        }
        // A volume of 40 is visited as field 5, while 0 is left out and a freshly built message
        // decoding the output still ends up with 0.
        if (_volumePercentage != 0) {
            visitor.visitInt32(_volumePercentage, 5);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    std::string _spokenRequestText;
    std::string _spokenResponseText;
    std::string _conversationState;
    MicrophoneMode _microphoneMode;
    // A plain integer needs this initialiser; without it a new message would hold an indeterminate
    // value that traverse might write out.
    std::int32_t _volumePercentage = 0;
    std::string _unknownFields;
};

// inline lets several source files include this header without duplicate definitions. The numbers
// must match the keys in MicrophoneMode::nameMap().
inline constexpr Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode
    Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode::microphoneModeUnspecified{0};
inline constexpr Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode
    Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode::closeMicrophone{1};
inline constexpr Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode
    Google_Assistant_Embedded_V1alpha1_ConverseResult::MicrophoneMode::dialogFollowOn{2};

}  // namespace ondrel
