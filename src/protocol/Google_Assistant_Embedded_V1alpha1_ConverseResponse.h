#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/protobuf/EnumerationValue.h"
#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"
#include "platform/protobuf/SharedStorage.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioOut.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResult.h"
#include "protocol/Google_Rpc_Status.h"

namespace ondrel {

// One message the service writes on the Converse stream: an error, an event, a piece
// of reply audio or the result of the turn. Copies share one storage object until one
// of them is written.
class Google_Assistant_Embedded_V1alpha1_ConverseResponse
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_ConverseResponse> {
public:
    class EventType : public platform::protobuf::EnumerationValue<EventType, 1> {
    public:
        static const EventType eventTypeUnspecified;
        static const EventType endOfUtterance;

        using EnumerationValue::EnumerationValue;
        static const platform::protobuf::NameMap& nameMap();
    };

    // The oneof: `error` (field 1), `eventType` (2), `audioOut` (3) or `result` (5).
    using OneOf_ConverseResponse =
        std::variant<Google_Rpc_Status, EventType, Google_Assistant_Embedded_V1alpha1_AudioOut,
                     Google_Assistant_Embedded_V1alpha1_ConverseResult>;

    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::optional<OneOf_ConverseResponse>& converseResponse() const {
        return _storage->_converseResponse;
    }
    // std::nullopt clears the oneof.
    void setConverseResponse(std::optional<OneOf_ConverseResponse> value);

    // Each reader gives the default value of its type when the oneof holds another
    // member or none; reading never changes the message.
    const Google_Rpc_Status& error() const;
    void setError(Google_Rpc_Status value);
    bool hasError() const { return holds<Google_Rpc_Status>(); }
    EventType eventType() const;
    void setEventType(EventType value);
    bool hasEventType() const { return holds<EventType>(); }
    const Google_Assistant_Embedded_V1alpha1_AudioOut& audioOut() const;
    void setAudioOut(Google_Assistant_Embedded_V1alpha1_AudioOut value);
    bool hasAudioOut() const { return holds<Google_Assistant_Embedded_V1alpha1_AudioOut>(); }
    const Google_Assistant_Embedded_V1alpha1_ConverseResult& result() const;
    void setResult(Google_Assistant_Embedded_V1alpha1_ConverseResult value);
    bool hasResult() const { return holds<Google_Assistant_Embedded_V1alpha1_ConverseResult>(); }

    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Whether the two values hold the same storage object (copies that neither has
    // written since).
    bool sharesStorageWith(const Google_Assistant_Embedded_V1alpha1_ConverseResponse& other) const {
        return _storage == other._storage;
    }

    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_ConverseResponse& a,
                           const Google_Assistant_Embedded_V1alpha1_ConverseResponse& b);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        const auto& oneOf = _storage->_converseResponse;
        if (oneOf) {
            switch (oneOf->index()) {
                case 0:
                    visitor.visitMessage(std::get<0>(*oneOf), 1);
                    break;
                case 1:
                    visitor.visitEnum(std::get<1>(*oneOf), 2);
                    break;
                case 2:
                    visitor.visitMessage(std::get<2>(*oneOf), 3);
                    break;
                case 3:
                    visitor.visitMessage(std::get<3>(*oneOf), 5);
                    break;
            }
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    class _StorageClass {
    public:
        std::optional<OneOf_ConverseResponse> _converseResponse;
    };

    template <class T>
    bool holds() const {
        const auto& oneOf = _storage->_converseResponse;
        return oneOf && std::holds_alternative<T>(*oneOf);
    }

    std::string _unknownFields;
    platform::protobuf::SharedStorage<_StorageClass> _storage;
};

inline constexpr Google_Assistant_Embedded_V1alpha1_ConverseResponse::EventType
    Google_Assistant_Embedded_V1alpha1_ConverseResponse::EventType::eventTypeUnspecified{0};
inline constexpr Google_Assistant_Embedded_V1alpha1_ConverseResponse::EventType
    Google_Assistant_Embedded_V1alpha1_ConverseResponse::EventType::endOfUtterance{1};

}  // namespace ondrel
