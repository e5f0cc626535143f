/*
 * Implements the names, decoding and equality of a message with a code, a text and a list of
 * details. Decoding overwrites the code but appends details, so an object that already has some
 * keeps them and gains the new ones.
 */
#include "protocol/Google_Rpc_Status.h"

#include <algorithm>

namespace ondrel {

using Self = Google_Rpc_Status;

std::string_view Self::fullName() {
    return "google.rpc.Status";
}

const platform::protobuf::NameMap& Self::nameMap() {
    static const platform::protobuf::NameMap names{{1, "code"}, {2, "message"}, {3, "details"}};
    return names;
}

void Self::decodeMessage(platform::protobuf::Reader& reader) {
    reader.readFields(_unknownFields, [&](platform::protobuf::FieldTag field) {
        switch (field.number) {
            case 1:
                _code = reader.readInt32(field);
                return true;
            case 2:
                reader.readString(field, _message);
                return true;
            case 3: {
                // Appended only after a successful read: if a third detail fails, the list still
                // holds two.
                platform::protobuf::Any detail;
                reader.readAny(field, detail);
                _details.push_back(std::move(detail));
                return true;
            }
            default:
                return false;
        }
    });
}

// The details are compared in order through anyEquals. Passing both end iterators makes lists of 2
// and 3 unequal without reading past the shorter one.
bool operator==(const Self& a, const Self& b) {
    return a._code == b._code && a._message == b._message &&
           std::equal(a._details.begin(), a._details.end(), b._details.begin(), b._details.end(),
                      platform::protobuf::anyEquals) &&
           a._unknownFields == b._unknownFields;
}

}  // namespace ondrel
