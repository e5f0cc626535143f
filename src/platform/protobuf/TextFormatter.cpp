/*
 * Renders visited fields as indented text, appending to a string owned by the caller. Known fields
 * take their labels from the name map and pass through line or the open and close pair, which
 * share the current depth. Unknown fields have no schema to consult, so their stored wire bytes
 * are parsed again here and the wire type alone decides how a value is shown.
 */
#include "platform/protobuf/TextFormatter.h"

#include <google/protobuf/io/coded_stream.h>

#include <cstdio>

namespace ondrel::platform::protobuf {

std::string TextFormatter::quoted(std::string_view bytes, bool isText) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass
        // the below-0x20 test; the range checks need the unsigned value.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // Byte 0xE9 becomes \351 in a bytes field but is copied unchanged in text, where
                // it is part of a multi-byte character.
                if (u < 0x20 || u == 0x7f || (u > 0x7f && !isText)) {
                    // Room for the backslash, three octal digits and the terminator. The fixed
                    // width keeps a digit that follows from being read as part of the escape.
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\%03o", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

void TextFormatter::indent() {
    _out.append(static_cast<std::size_t>(_depth) * 2, ' ');
}

void TextFormatter::fieldName(int number) {
    const std::string_view name = _names.protoName(number);
    // A number without a name still gets a label, so the field is not lost from the output.
    if (name.empty()) {
        _out += std::to_string(number);
    } else {
        _out += name;
    }
}

void TextFormatter::line(int number, std::string_view value) {
    indent();
    fieldName(number);
    _out += ": ";
    _out += value;
    _out += '\n';
}

void TextFormatter::open(int number) {
    indent();
    fieldName(number);
    _out += " {\n";
}

void TextFormatter::close() {
    indent();
    _out += "}\n";
}

void TextFormatter::visitInt32(std::int32_t value, int number) {
    line(number, std::to_string(value));
}

void TextFormatter::visitString(const std::string& value, int number) {
    line(number, quoted(value, true));
}

void TextFormatter::visitBytes(const std::string& value, int number) {
    line(number, quoted(value));
}

void TextFormatter::visitAny(const Any& any, int number) {
    open(number);
    // Only the two inner lines sit one level deeper; the depth is restored before close so that
    // the brace lines up with the opening line.
    ++_depth;
    indent();
    _out += "type_url: " + quoted(any.type_url(), true) + "\n";
    indent();
    _out += "value: " + quoted(any.value()) + "\n";
    --_depth;
    close();
}

void TextFormatter::visitUnknown(const std::string& bytes) {
    // The store holds only fields the decoder has already checked, so each one parses.
    google::protobuf::io::CodedInputStream input(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    while (!input.ExpectAtEnd()) {
        const std::uint32_t tag = input.ReadTagNoLastTag();
        if (tag == 0) {
            break;
        }
        const int number = static_cast<int>(tag >> 3);
        std::string value;
        bool ok = true;
        switch (tag & 7) {
            case 0: {
                std::uint64_t v = 0;
                ok = input.ReadVarint64(&v);
                // Signedness is not on the wire, so the value prints as unsigned: an int32 of -1,
                // sign-extended to 64 bits, shows as 18446744073709551615.
                value = std::to_string(v);
                break;
            }
            case 1: {
                std::uint64_t v = 0;
                ok = input.ReadLittleEndian64(&v);
                // Holds "0x", sixteen hex digits and the terminator; the 32-bit case below needs
                // eight digits, hence 11.
                char hex[19];
                std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(v));
                value = hex;
                break;
            }
            case 5: {
                std::uint32_t v = 0;
                ok = input.ReadLittleEndian32(&v);
                char hex[11];
                std::snprintf(hex, sizeof hex, "0x%08x", v);
                value = hex;
                break;
            }
            case 2: {
                std::uint32_t length = 0;
                std::string raw;
                ok =
                    input.ReadVarint32(&length) && input.ReadString(&raw, static_cast<int>(length));
                // Strings, bytes and embedded messages share this wire type and cannot be told
                // apart here, so the payload is shown as bytes with non-ASCII escaped.
                value = quoted(raw);
                break;
            }
            default:
                ok = false;
        }
        // A field that does not parse ends the listing without an error; lines already written
        // stay.
        if (!ok) {
            break;
        }
        indent();
        _out += std::to_string(number) + ": " + value + "\n";
    }
}

}  // namespace ondrel::platform::protobuf
