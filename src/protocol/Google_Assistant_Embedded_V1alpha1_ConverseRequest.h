#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"
#include "platform/protobuf/SharedStorage.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseConfig.h"

namespace ondrel {

// One message the client writes on the Converse stream: the config first, then
// microphone audio. Copies share one storage object until one of them is written.
class Google_Assistant_Embedded_V1alpha1_ConverseRequest
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_ConverseRequest> {
public:
    // The oneof: `config` (field 1) or `audioIn` (field 2, raw audio bytes).
    using OneOf_ConverseRequest =
        std::variant<Google_Assistant_Embedded_V1alpha1_ConverseConfig, std::string>;

    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::optional<OneOf_ConverseRequest>& converseRequest() const {
        return _storage->_converseRequest;
    }
    // std::nullopt clears the oneof.
    void setConverseRequest(std::optional<OneOf_ConverseRequest> value);

    // A default config when the oneof holds something else.
    Google_Assistant_Embedded_V1alpha1_ConverseConfig config() const;
    void setConfig(Google_Assistant_Embedded_V1alpha1_ConverseConfig value);
    bool hasConfig() const;
    // Empty when the oneof holds something else.
    const std::string& audioIn() const;
    void setAudioIn(std::string value);
    bool hasAudioIn() const;

    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Whether the two values hold the same storage object (copies that neither has
    // written since).
    bool sharesStorageWith(const Google_Assistant_Embedded_V1alpha1_ConverseRequest& other) const {
        return _storage == other._storage;
    }

    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_ConverseRequest& a,
                           const Google_Assistant_Embedded_V1alpha1_ConverseRequest& b);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        const auto& oneOf = _storage->_converseRequest;
        if (oneOf) {
            if (const auto* config = std::get_if<0>(&*oneOf)) {
                visitor.visitMessage(*config, 1);
            } else {
                visitor.visitBytes(std::get<1>(*oneOf), 2);
            }
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    class _StorageClass {
    public:
        std::optional<OneOf_ConverseRequest> _converseRequest;
    };

    std::string _unknownFields;
    platform::protobuf::SharedStorage<_StorageClass> _storage;
};

}  // namespace ondrel
