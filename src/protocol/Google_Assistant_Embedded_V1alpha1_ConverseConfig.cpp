/*
 * Implements a message made of three optional sub-messages kept in one storage object that copies
 * share. Getters read through `_storage->`, while setters, clears and decoding first call
 * `_storage.writable()`, the step that keeps a write from showing up in other copies. Unknown
 * fields sit beside the storage in the message itself, so decoding and equality deal with them
 * separately.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseConfig.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseConfig;

namespace {

template <class M>
const M& defaultInstance() {
    // One constant per M, built on first use and kept until the program ends, so a getter can
    // return a reference to it without changing the message.
    static const M instance;
    return instance;
}

template <class M>
void mergeInto(platform::protobuf::Reader& reader, platform::protobuf::FieldTag field,
               std::optional<M>& target) {
    // Presence is set before reading, so a sub-message with no content still makes the field count
    // as set. When the field occurs twice, the second is read into the value left by the first.
    if (!target) {
        target.emplace();
    }
    reader.readMessage(field, *target);
}

}  // namespace

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseConfig";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{
        {1, "audio_in_config"}, {2, "audio_out_config"}, {3, "converse_state"}};
    return names;
}

const Google_Assistant_Embedded_V1alpha1_AudioInConfig& Self::audioInConfig() const {
    // The result refers either into the storage or to the shared default. Don't keep it across a
    // set or clear, which can overwrite or destroy the value it refers to.
    const auto& field = _storage->_audioInConfig;
    return field ? *field : defaultInstance<Google_Assistant_Embedded_V1alpha1_AudioInConfig>();
}

void Self::setAudioInConfig(Google_Assistant_Embedded_V1alpha1_AudioInConfig value) {
    _storage.writable()._audioInConfig = std::move(value);
}

void Self::clearAudioInConfig() {
    _storage.writable()._audioInConfig.reset();
}

const Google_Assistant_Embedded_V1alpha1_AudioOutConfig& Self::audioOutConfig() const {
    const auto& field = _storage->_audioOutConfig;
    return field ? *field : defaultInstance<Google_Assistant_Embedded_V1alpha1_AudioOutConfig>();
}

void Self::setAudioOutConfig(Google_Assistant_Embedded_V1alpha1_AudioOutConfig value) {
    _storage.writable()._audioOutConfig = std::move(value);
}

void Self::clearAudioOutConfig() {
    _storage.writable()._audioOutConfig.reset();
}

const Google_Assistant_Embedded_V1alpha1_ConverseState& Self::converseState() const {
    const auto& field = _storage->_converseState;
    return field ? *field : defaultInstance<Google_Assistant_Embedded_V1alpha1_ConverseState>();
}

void Self::setConverseState(Google_Assistant_Embedded_V1alpha1_ConverseState value) {
    _storage.writable()._converseState = std::move(value);
}

void Self::clearConverseState() {
    _storage.writable()._converseState.reset();
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    // Taken once, before any field is read, because the lambda writes through this reference for
    // the whole loop.
    _StorageClass& storage = _storage.writable();
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        switch (field.number) {
            case 1:
                mergeInto(reader, field, storage._audioInConfig);
                return true;
            case 2:
                mergeInto(reader, field, storage._audioOutConfig);
                return true;
            case 3:
                mergeInto(reader, field, storage._converseState);
                return true;
            default:
                return false;
        }
    });
}

bool operator==(const Self& a, const Self& b) {
    // One shared object means equal fields, so the comparison is skipped. Two objects prove
    // nothing: configs built separately from equal values still have to be compared field by
    // field.
    if (a._storage != b._storage) {
        const Self::_StorageClass& x = *a._storage;
        const Self::_StorageClass& y = *b._storage;
        // std::optional's == is presence first, then value.
        if (x._audioInConfig != y._audioInConfig || x._audioOutConfig != y._audioOutConfig ||
            x._converseState != y._converseState) {
            return false;
        }
    }
    // Checked even when the storage is shared, since setUnknownFields on one copy changes that
    // copy alone.
    return a._unknownFields == b._unknownFields;
}

}  // namespace ondrel
