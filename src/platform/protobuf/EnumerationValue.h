#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ondrel::platform::protobuf {

// The value class of a schema enumeration whose names are numbered 0 to lastNamed.
// Any number is accepted and kept, so a value read with a number that has no name
// here is written back unchanged. The derived type adds the named values and its
// name table (nameMap).
template <class Derived, std::int32_t lastNamed>
class EnumerationValue {
public:
    constexpr EnumerationValue() = default;
    constexpr explicit EnumerationValue(std::int32_t rawValue) : _rawValue(rawValue) {}
    // A value for a number without a name.
    static constexpr Derived UNRECOGNIZED(std::int32_t rawValue) { return Derived(rawValue); }

    constexpr std::int32_t rawValue() const { return _rawValue; }
    constexpr bool isUnrecognized() const { return _rawValue < 0 || _rawValue > lastNamed; }

    friend constexpr bool operator==(Derived a, Derived b) { return a.rawValue() == b.rawValue(); }
    // The schema name, or the number when it has none, so a failing comparison in a
    // test reads as what was meant.
    friend std::ostream& operator<<(std::ostream& out, Derived value) {
        const std::string_view name = Derived::nameMap().protoName(value.rawValue());
        if (name.empty()) {
            return out << "UNRECOGNIZED(" << value.rawValue() << ")";
        }
        return out << name;
    }

private:
    std::int32_t _rawValue = 0;
};

}  // namespace ondrel::platform::protobuf
