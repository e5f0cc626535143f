#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"
#include "platform/protobuf/SharedStorage.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioInConfig.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_AudioOutConfig.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseState.h"

namespace ondrel {

// The first request of a turn: the audio formats both ways and the state carried
// over from the previous turn. Copies share one storage object until one of them is
// written, so passing a config around costs a reference count.
class Google_Assistant_Embedded_V1alpha1_ConverseConfig
    : public platform::protobuf::MessageBase<Google_Assistant_Embedded_V1alpha1_ConverseConfig> {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    // An unset field reads as a default value and stays unset.
    const Google_Assistant_Embedded_V1alpha1_AudioInConfig& audioInConfig() const;
    void setAudioInConfig(Google_Assistant_Embedded_V1alpha1_AudioInConfig value);
    bool hasAudioInConfig() const { return _storage->_audioInConfig.has_value(); }
    void clearAudioInConfig();

    const Google_Assistant_Embedded_V1alpha1_AudioOutConfig& audioOutConfig() const;
    void setAudioOutConfig(Google_Assistant_Embedded_V1alpha1_AudioOutConfig value);
    bool hasAudioOutConfig() const { return _storage->_audioOutConfig.has_value(); }
    void clearAudioOutConfig();

    const Google_Assistant_Embedded_V1alpha1_ConverseState& converseState() const;
    void setConverseState(Google_Assistant_Embedded_V1alpha1_ConverseState value);
    bool hasConverseState() const { return _storage->_converseState.has_value(); }
    void clearConverseState();

    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    // Whether the two values hold the same storage object (copies that neither has
    // written since).
    bool sharesStorageWith(const Google_Assistant_Embedded_V1alpha1_ConverseConfig& other) const {
        return _storage == other._storage;
    }

    friend bool operator==(const Google_Assistant_Embedded_V1alpha1_ConverseConfig& a,
                           const Google_Assistant_Embedded_V1alpha1_ConverseConfig& b);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        const _StorageClass& storage = *_storage;
        if (storage._audioInConfig) {
            visitor.visitMessage(*storage._audioInConfig, 1);
        }
        if (storage._audioOutConfig) {
            visitor.visitMessage(*storage._audioOutConfig, 2);
        }
        if (storage._converseState) {
            visitor.visitMessage(*storage._converseState, 3);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    class _StorageClass {
    public:
        std::optional<Google_Assistant_Embedded_V1alpha1_AudioInConfig> _audioInConfig;
        std::optional<Google_Assistant_Embedded_V1alpha1_AudioOutConfig> _audioOutConfig;
        std::optional<Google_Assistant_Embedded_V1alpha1_ConverseState> _converseState;
    };

    std::string _unknownFields;
    platform::protobuf::SharedStorage<_StorageClass> _storage;
};

}  // namespace ondrel
