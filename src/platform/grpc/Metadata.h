#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::platform::grpc {

// gRPC metadata: an ordered list of key/value pairs (a key may repeat). Keys are
// compared in lower case, as gRPC sends them.
class Metadata {
public:
    using Entry = std::pair<std::string, std::string>;

    Metadata() = default;
    static Metadata fromMap(const std::map<std::string, std::string>& map);
    static Metadata fromEntries(std::vector<Entry> entries);

    void add(std::string key, std::string value);
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // The first value under key, if any.
    std::optional<std::string> value(std::string_view key) const;

    // A one-line rendering for logs. Values of credential-carrying keys (such as
    // "authorization") are replaced by a mark, so a description is always safe to log.
    std::string description() const;

    // Whether gRPC accepts the entry on the wire: a key of lower-case letters,
    // digits, '-', '_' and '.'; a value of printable ASCII unless the key ends in
    // "-bin".
    static bool isValidEntry(const Entry& entry);
    // Throws Error naming the key of the first entry that isValidEntry refuses; the
    // value is left out of the message, as it may be a credential.
    void requireSendable() const;

    friend bool operator==(const Metadata&, const Metadata&) = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace ondrel::platform::grpc
