/*
 * Implements a message that holds a config, a string of audio bytes or nothing, in one optional
 * variant inside storage shared by copies. Setting one member discards the other, and a getter
 * whose member is not held gives a default, so hasConfig and hasAudioIn are needed to tell an
 * empty value from an absent one. Decoding puts fields 1 and 2 into the same slot.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Config = Google_Assistant_Embedded_V1alpha1_ConverseConfig;

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseRequest";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "config"}, {2, "audio_in"}};
    return names;
}

void Self::setConverseRequest(std::optional<OneOf_ConverseRequest> value) {
    _storage.writable()._converseRequest = std::move(value);
}

Config Self::config() const {
    const auto& oneOf = _storage->_converseRequest;
    if (oneOf) {
        if (const auto* config = std::get_if<Config>(&*oneOf)) {
            return *config;
        }
    }
    return Config();
}

void Self::setConfig(Config value) {
    // emplace destroys the held member before building the new one. `value` is this function's own
    // object, so it stays valid even if it was copied from the old member.
    _storage.writable()._converseRequest.emplace(std::in_place_type<Config>, std::move(value));
}

bool Self::hasConfig() const {
    const auto& oneOf = _storage->_converseRequest;
    return oneOf && std::holds_alternative<Config>(*oneOf);
}

const std::string& Self::audioIn() const {
    // Static, so the returned reference outlives the call when no audio is held.
    static const std::string empty;
    const auto& oneOf = _storage->_converseRequest;
    if (oneOf) {
        if (const auto* audio = std::get_if<std::string>(&*oneOf)) {
            return *audio;
        }
    }
    return empty;
}

void Self::setAudioIn(std::string value) {
    _storage.writable()._converseRequest.emplace(std::in_place_type<std::string>, std::move(value));
}

bool Self::hasAudioIn() const {
    const auto& oneOf = _storage->_converseRequest;
    return oneOf && std::holds_alternative<std::string>(*oneOf);
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    _StorageClass& storage = _storage.writable();
    auto& oneOf = storage._converseRequest;
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        // Other numbers leave before the conflict check, so an unknown field never counts as a
        // clash.
        if (field.number != 1 && field.number != 2) {
            return false;
        }
        // Runs for a repeat of the same member too: field 1 followed by field 1 gets here, as does
        // a value set before decoding began.
        if (oneOf) {
            reader.handleConflictingOneOf();
        }
        if (field.number == 1) {
            if (oneOf && std::holds_alternative<Config>(*oneOf)) {
                reader.readMessage(field, std::get<Config>(*oneOf));
            } else {
                // Decoded aside, so held audio is replaced only once the config has been read; if
                // reading throws, hasAudioIn() is still true.
                Config config;
                reader.readMessage(field, config);
                oneOf.emplace(std::in_place_type<Config>, std::move(config));
            }
        } else {
            // Audio is replaced, not joined: two fields 2 holding "ab" and "cd" leave "cd".
            std::string audio;
            reader.readBytes(field, audio);
            oneOf.emplace(std::in_place_type<std::string>, std::move(audio));
        }
        return true;
    });
}

bool operator==(const Self& a, const Self& b) {
    // std::optional's == is presence first, then the variant's: same member, then value.
    if (a._storage != b._storage && a._storage->_converseRequest != b._storage->_converseRequest) {
        return false;
    }
    return a._unknownFields == b._unknownFields;
}

}  // namespace ondrel
