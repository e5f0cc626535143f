/*
 * Keeps metadata entries just as they were given and looks at them only on use. Lookups fold case
 * through lower, while the check for the wire demands lower-case keys. So an entry that cannot be
 * sent can still be stored and found, and is refused only in requireSendable, which ServerStream
 * calls before it hands entries to gRPC.
 */
#include "platform/grpc/Metadata.h"

#include <algorithm>
#include <cctype>

#include "platform/grpc/Error.h"

namespace ondrel::platform::grpc {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, so each char goes in as an
    // unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isSecretKey(std::string_view key) {
    const std::string k = lower(key);
    return k == "authorization" || k == "proxy-authorization" || k == "cookie" || k == "set-cookie";
}

bool isBinaryKey(std::string_view key) {
    // The size test keeps size() - 4 from wrapping around on shorter keys. A key that is just
    // "-bin" counts as binary.
    return key.size() >= 4 && key.substr(key.size() - 4) == "-bin";
}

}  // namespace

Metadata Metadata::fromMap(const std::map<std::string, std::string>& map) {
    Metadata metadata;
    for (const auto& [key, value] : map) {
        metadata.add(key, value);
    }
    return metadata;
}

Metadata Metadata::fromEntries(std::vector<Entry> entries) {
    Metadata metadata;
    metadata.entries_ = std::move(entries);
    return metadata;
}

void Metadata::add(std::string key, std::string value) {
    entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<std::string> Metadata::value(std::string_view key) const {
    const std::string wanted = lower(key);
    for (const auto& [k, v] : entries_) {
        // Both sides are folded: with ("Trace", "a") and ("trace", "b") stored, asking for "TRACE"
        // gives "a".
        if (lower(k) == wanted) {
            return v;
        }
    }
    return std::nullopt;
}

std::string Metadata::description() const {
    std::string out = "[";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& [key, value] = entries_[i];
        if (i > 0) {
            out += ", ";
        }
        out += key;
        out += ": ";
        // Three entries may render as [cookie: <redacted>, trace-bin: <16 bytes>, user: "bob"].
        if (isSecretKey(key)) {
            out += "<redacted>";
        } else if (isBinaryKey(key)) {
            out += "<" + std::to_string(value.size()) + " bytes>";
        } else {
            out += '"';
            out += value;
            out += '"';
        }
    }
    out += "]";
    return out;
}

bool Metadata::isValidEntry(const Entry& entry) {
    const auto& [key, value] = entry;
    if (key.empty()) {
        return false;
    }
    for (unsigned char c : key) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    if (isBinaryKey(key)) {
        return true;
    }
    // An empty value passes, since all_of holds for an empty range; a tab (0x09) or a byte of a
    // UTF-8 sequence does not.
    return std::all_of(value.begin(), value.end(),
                       [](unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

void Metadata::requireSendable() const {
    for (const auto& entry : entries_) {
        // gRPC itself would end the call with an internal error that names nothing.
        if (!isValidEntry(entry)) {
            throw Error("metadata entry \"" + entry.first + "\" cannot be sent");
        }
    }
}

}  // namespace ondrel::platform::grpc
