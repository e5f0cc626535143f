#pragma once

#include <ostream>
#include <string_view>

namespace ondrel {

// Prints an enumeration value as its schema name, or as its number when it has none,
// so a failing comparison in a test reads as what was meant.
template <class E>
std::ostream& printEnum(std::ostream& out, E value) {
    const std::string_view name = E::nameMap().protoName(value.rawValue());
    if (name.empty()) {
        return out << "UNRECOGNIZED(" << value.rawValue() << ")";
    }
    return out << name;
}

}  // namespace ondrel
