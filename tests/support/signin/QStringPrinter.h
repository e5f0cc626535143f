#pragma once

#include <QString>
#include <ostream>

// Failing comparisons of QString show the text, not its UTF-16 code units. QString
// lives in the global namespace, so the printer does too, for argument-dependent
// lookup to find it.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
