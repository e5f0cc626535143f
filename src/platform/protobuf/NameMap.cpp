/*
 * Keeps number-to-name entries sorted by number, so a lookup by number is a binary search, while a
 * lookup by name scans the entries from the lowest number up. Both spellings are stored when the
 * map is built, and the views handed out point into those strings, so they must not outlive the
 * map.
 */
#include "platform/protobuf/NameMap.h"

#include <algorithm>
#include <cctype>

namespace ondrel::platform::protobuf {

NameMap::NameMap(std::initializer_list<std::pair<int, std::string_view>> names) {
    _entries.reserve(names.size());
    for (const auto& [number, name] : names) {
        _entries.push_back({number, std::string(name), jsonNameFor(name)});
    }
    std::sort(_entries.begin(), _entries.end(),
              [](const Entry& a, const Entry& b) { return a.number < b.number; });
}

// An underscore is dropped and raises the next other character: "user_id" gives "userId", "a__b"
// gives "aB" and "_x" gives "X". A trailing underscore just disappears.
std::string NameMap::jsonNameFor(std::string_view protoName) {
    std::string json;
    json.reserve(protoName.size());
    bool upperNext = false;
    for (char c : protoName) {
        if (c == '_') {
            upperNext = true;
        } else if (upperNext) {
            json += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            upperNext = false;
        } else {
            json += c;
        }
    }
    return json;
}

const NameMap::Entry* NameMap::find(int number) const {
    auto it = std::lower_bound(_entries.begin(), _entries.end(), number,
                               [](const Entry& e, int n) { return e.number < n; });
    // The search stops at the first number not below the wanted one, so looking for 4 among 1 and
    // 5 lands on 5; hence the equality test.
    return it != _entries.end() && it->number == number ? &*it : nullptr;
}

std::string_view NameMap::protoName(int number) const {
    const Entry* e = find(number);
    return e ? std::string_view(e->protoName) : std::string_view();
}

std::string_view NameMap::jsonName(int number) const {
    const Entry* e = find(number);
    return e ? std::string_view(e->jsonName) : std::string_view();
}

std::optional<int> NameMap::number(std::string_view name) const {
    for (const Entry& e : _entries) {
        if (e.protoName == name || e.jsonName == name) {
            return e.number;
        }
    }
    return std::nullopt;
}

}  // namespace ondrel::platform::protobuf
