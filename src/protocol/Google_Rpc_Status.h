/*
 * Keeps one status message as plain values and walks them for a visitor in ascending field number.
 * A setter replaces its whole field, and traverse leaves out a code or text that still has its
 * default value. The unknown fields are stored beside the known ones and visited after them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/MessageBase.h"
#include "platform/protobuf/NameMap.h"
#include "platform/protobuf/Reader.h"

namespace ondrel {

// An error the service reports inside a response: a code, a text and packed details.
class Google_Rpc_Status : public platform::protobuf::MessageBase<Google_Rpc_Status> {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    std::int32_t code() const { return _code; }
    void setCode(std::int32_t value) { _code = value; }
    const std::string& message() const { return _message; }
    void setMessage(std::string value) { _message = std::move(value); }
    const std::vector<platform::protobuf::Any>& details() const { return _details; }
    void setDetails(std::vector<platform::protobuf::Any> value) { _details = std::move(value); }
    const std::string& unknownFields() const { return _unknownFields; }
    void setUnknownFields(std::string value) { _unknownFields = std::move(value); }

    friend bool operator==(const Google_Rpc_Status& a, const Google_Rpc_Status& b);

    // The runtime's entry points (platform/protobuf/Message.h).
    template <class Visitor>
    void traverse(Visitor& visitor) const {
        // Zero doubles as "not set": a code of 5 is visited as field 1, a code of 0 not at all, so
        // a visitor cannot tell an explicit 0 from an untouched one.
        if (_code != 0) {
            visitor.visitInt32(_code, 1);
        }
        if (!_message.empty()) {
            visitor.visitString(_message, 2);
        }
        // Each element is a visit of its own under number 3, in vector order: two details give two
        // visits, an empty vector none.
        for (const platform::protobuf::Any& detail : _details) {
            visitor.visitAny(detail, 3);
        }
        visitor.visitUnknown(_unknownFields);
    }
    void decodeMessage(platform::protobuf::Reader& reader);

private:
    std::int32_t _code = 0;
    std::string _message;
    std::vector<platform::protobuf::Any> _details;
    std::string _unknownFields;
};

}  // namespace ondrel
