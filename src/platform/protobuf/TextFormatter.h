#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/protobuf/Any.h"
#include "platform/protobuf/NameMap.h"

namespace ondrel::platform::protobuf {

// Writes the text form of a message: one "name: value" line per field the message
// writes, nested messages as "name { ... }" blocks indented by two spaces, enumeration
// values by name (by number when the number has none), text and bytes quoted with
// control characters escaped, unknown fields by number after the known ones.
class TextFormatter {
public:
    TextFormatter(const NameMap& names, std::string& out, int depth = 0)
        : _names(names), _out(out), _depth(depth) {}

    void visitInt32(std::int32_t value, int number);
    template <class E>
    void visitEnum(E value, int number) {
        const std::string_view name = E::nameMap().protoName(value.rawValue());
        if (name.empty()) {
            visitInt32(value.rawValue(), number);
        } else {
            line(number, name);
        }
    }
    void visitString(const std::string& value, int number);
    void visitBytes(const std::string& value, int number);
    template <class M>
    void visitMessage(const M& message, int number) {
        open(number);
        TextFormatter inner(M::nameMap(), _out, _depth + 1);
        message.traverse(inner);
        close();
    }
    void visitAny(const Any& any, int number);
    void visitUnknown(const std::string& bytes);

    // Quotes and escapes a value. Text keeps its non-ASCII characters, so a log line
    // shows what was said; bytes show every byte outside printable ASCII in octal.
    static std::string quoted(std::string_view bytes, bool isText = false);

private:
    void indent();
    void line(int number, std::string_view value);
    void open(int number);
    void close();
    void fieldName(int number);

    const NameMap& _names;
    std::string& _out;
    int _depth;
};

}  // namespace ondrel::platform::protobuf
