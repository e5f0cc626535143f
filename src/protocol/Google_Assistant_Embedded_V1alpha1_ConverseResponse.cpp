/*
 * Implements a message that holds at most one of a status, an event, a piece of audio or a result,
 * in one optional variant inside storage shared by copies. heldOrDefault serves the four getters;
 * readMember decodes the three members that are messages, while the event is read as an integer.
 * Field numbers are not variant positions: the result is field 5 but index 3. The name table,
 * decodeMessage and the header's traverse must therefore be kept in step.
 */
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"

namespace ondrel {

using Self = Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using AudioOut = Google_Assistant_Embedded_V1alpha1_AudioOut;
using Result = Google_Assistant_Embedded_V1alpha1_ConverseResult;

namespace {

template <class T>
const T& heldOrDefault(const std::optional<Self::OneOf_ConverseResponse>& oneOf) {
    // There is one default per T, so getters can return a reference even when the oneof is empty
    // or holds another member.
    static const T instance;
    if (oneOf) {
        // The lookup is by type, which compiles only while the four alternatives are distinct
        // types. A second member of an existing type would need access by index.
        if (const T* held = std::get_if<T>(&*oneOf)) {
            return *held;
        }
    }
    return instance;
}

// The member already held is merged into; any other is replaced by a value decoded
// from scratch. If reading fails the oneof is left as it was.
template <class M>
void readMember(platform::protobuf::Reader& reader, platform::protobuf::FieldTag field,
                std::optional<Self::OneOf_ConverseResponse>& oneOf) {
    if (!oneOf) {
        // Nothing to keep: decode in place, saving a move of the whole member (this is
        // the path of every audio chunk).
        try {
            reader.readMessage(field, std::get<M>(oneOf.emplace(std::in_place_type<M>)));
        } catch (...) {
            // The member was created before reading began, so without this a failed read would
            // leave a partly filled member that looks as if it had arrived.
            oneOf.reset();
            throw;
        }
    } else if (std::holds_alternative<M>(*oneOf)) {
        reader.readMessage(field, std::get<M>(*oneOf));
    } else {
        // The other member survives until the new one is complete: with audio held, a failing
        // field 1 leaves hasAudioOut() true.
        M member;
        reader.readMessage(field, member);
        oneOf.emplace(std::in_place_type<M>, std::move(member));
    }
}

}  // namespace

const platform::protobuf::NameMap& Self::EventType::nameMap() {
    static const platform::protobuf::NameMap names{{0, "EVENT_TYPE_UNSPECIFIED"},
                                                   {1, "END_OF_UTTERANCE"}};
    return names;
}

std::string_view Self::fullName() {
    return "google.assistant.embedded.v1alpha1.ConverseResponse";
}

const platform::protobuf::NameMap& Self::nameMap() {
    // Number 4 has no entry, and decodeMessage does not accept it either.
    static const platform::protobuf::NameMap names{
        {1, "error"}, {2, "event_type"}, {3, "audio_out"}, {5, "result"}};
    return names;
}

void Self::setConverseResponse(std::optional<OneOf_ConverseResponse> value) {
    _storage.writable()._converseResponse = std::move(value);
}

const Google_Rpc_Status& Self::error() const {
    return heldOrDefault<Google_Rpc_Status>(_storage->_converseResponse);
}

void Self::setError(Google_Rpc_Status value) {
    _storage.writable()._converseResponse.emplace(std::in_place_type<Google_Rpc_Status>,
                                                  std::move(value));
}

Self::EventType Self::eventType() const {
    return heldOrDefault<EventType>(_storage->_converseResponse);
}

void Self::setEventType(EventType value) {
    _storage.writable()._converseResponse.emplace(std::in_place_type<EventType>, value);
}

const AudioOut& Self::audioOut() const {
    return heldOrDefault<AudioOut>(_storage->_converseResponse);
}

void Self::setAudioOut(AudioOut value) {
    _storage.writable()._converseResponse.emplace(std::in_place_type<AudioOut>, std::move(value));
}

const Result& Self::result() const {
    return heldOrDefault<Result>(_storage->_converseResponse);
}

void Self::setResult(Result value) {
    _storage.writable()._converseResponse.emplace(std::in_place_type<Result>, std::move(value));
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    auto& oneOf = _storage.writable()._converseResponse;
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        // This switch only filters, so that unknown numbers never reach the conflict check; the
        // second one does the reading. A new member belongs in both: if it were missing from the
        // second, the lambda would return true without having read the field.
        switch (field.number) {
            case 1:
            case 2:
            case 3:
            case 5:
                break;
            default:
                return false;
        }
        // Also true when the same member repeats or the message held a value before decoding.
        if (oneOf) {
            reader.handleConflictingOneOf();
        }
        switch (field.number) {
            case 1:
                readMember<Google_Rpc_Status>(reader, field, oneOf);
                break;
            case 2:
                // The argument is evaluated before emplace destroys the old member, so a failed
                // read keeps it. The number is not checked here, so one without a name, such as 7,
                // is passed on too.
                oneOf.emplace(std::in_place_type<EventType>, reader.readInt32(field));
                break;
            case 3:
                readMember<AudioOut>(reader, field, oneOf);
                break;
            case 5:
                readMember<Result>(reader, field, oneOf);
                break;
        }
        return true;
    });
}

bool operator==(const Self& a, const Self& b) {
    // std::optional's == is presence first, then the variant's: same member, then value.
    if (a._storage != b._storage &&
        a._storage->_converseResponse != b._storage->_converseResponse) {
        return false;
    }
    return a._unknownFields == b._unknownFields;
}

}  // namespace ondrel
