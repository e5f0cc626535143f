#pragma once

#include <QString>

namespace ondrel::platform {

// Starting the program when the user logs in, through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (~/.config when unset).
class LoginItem {
public:
    // Enabled: writes the entry, replacing whatever was there in one step, so a
    // session starting at that moment reads the old entry or the new one, never
    // half of it. It starts the installed `ondrel`, which lives beside the running
    // executable (bin/ in the build tree and in an installed tree alike), under
    // the name of the bundle's "CFBundleName" and the icon "ondrel".
    // Disabled: removes the entry; an entry that is not there counts as removed.
    // False, after one log line, when the entry cannot be written or removed or
    // the identifier is not a plain file name. Needs the QCoreApplication; main
    // thread.
    static bool setEnabled(const QString& identifier, bool enabled);

    // The entry's path for `identifier`.
    static QString entryPath(const QString& identifier);

    // `program` as the first word of an Exec line: quoted when it holds a
    // character the Desktop Entry format reserves, with the escapes it asks for.
    static QString execArgument(const QString& program);
};

}  // namespace ondrel::platform
