#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::platform::protobuf {

// Names of a message's fields or of an enumeration's values, by number. Field names
// are the schema's; the JSON name is derived from it the standard way (underscores
// dropped, the letter after each made upper case). Enumeration value names are used
// unchanged in every form.
class NameMap {
public:
    struct Entry {
        int number = 0;
        std::string protoName;
        std::string jsonName;
    };

    NameMap(std::initializer_list<std::pair<int, std::string_view>> names);

    // Empty when the number has no name.
    std::string_view protoName(int number) const;
    std::string_view jsonName(int number) const;
    // Accepts either the schema name or the JSON name.
    std::optional<int> number(std::string_view name) const;
    const std::vector<Entry>& entries() const { return _entries; }

    static std::string jsonNameFor(std::string_view protoName);

private:
    const Entry* find(int number) const;

    std::vector<Entry> _entries;
};

}  // namespace ondrel::platform::protobuf
