#pragma once

#include <QString>
#include <QUrl>

namespace ondrel::platform {

// The program's resources (interface files, pages, sounds, certificates, the
// client file) and its Info values.
//
// They live in one resource folder: $ONDREL_RESOURCE_DIR when it is set and not
// empty, else <folder of the executable>/../share/ondrel, which is the same in the
// build tree (bin/ beside share/) and in an installed tree. The folder is looked
// up at every call, so nothing is cached across a change of the override.
// Callable from any thread.
class Bundle {
public:
    static const Bundle& main();

    // The file `name`.`extension` in the resource folder (`name` alone when the
    // extension is empty; `name` may hold a subfolder, "ui/LoginView"). An empty,
    // invalid QUrl when there is no such file.
    QUrl urlForResource(const QString& name, const QString& extension) const;

    // A string value of Info.json in the resource folder: "CFBundleName",
    // "CFBundleShortVersionString", "NSHumanReadableCopyright". Empty when the key
    // is absent or not a string; a missing or malformed Info.json is logged.
    QString infoValue(const QString& key) const;

    // The resource folder in force (it need not exist).
    QString resourceDirectory() const;

private:
    Bundle() = default;
};

}  // namespace ondrel::platform
