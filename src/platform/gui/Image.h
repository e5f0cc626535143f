#pragma once

#include <QIcon>
#include <QString>

namespace ondrel::platform {

// Images by name from the bundle's resource folder. "NSApplicationIcon" is the
// application's own icon: every size of icons/hicolor/*/apps/ondrel.png. Any other
// NAME is icons/NAME.svg, else icons/NAME.png. A null icon, after one log line,
// when there is none. Main thread only (QIcon belongs to the GUI).
class Image {
public:
    static QIcon named(const QString& name);
};

}  // namespace ondrel::platform
