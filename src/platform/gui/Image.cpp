/*
 * Builds an icon from files in the bundle: the application's from every size folder that has one,
 * any other from the first extension found.
 */
#include "platform/gui/Image.h"

#include <QDir>

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace ondrel::platform {

QIcon Image::named(const QString& name) {
    const Bundle& bundle = Bundle::main();
    QIcon icon;
    if (name == QLatin1String("NSApplicationIcon")) {
        const QDir hicolor(bundle.resourceDirectory() + QStringLiteral("/icons/hicolor"));
        for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = hicolor.filePath(size + QStringLiteral("/apps/ondrel.png"));
            if (QFileInfo::exists(file)) {
                // Each file adds a size to the same icon, and QIcon picks among them when drawn.
                icon.addFile(file);
            }
        }
    } else {
        // The order matters: svg wins when both files exist.
        for (const char* extension : {"svg", "png"}) {
            const QUrl url =
                bundle.urlForResource(QStringLiteral("icons/") + name, QLatin1String(extension));
            if (!url.isEmpty()) {
                icon = QIcon(url.toLocalFile());
                break;
            }
        }
    }
    // A missing hicolor folder lists no entries, so that case ends here too.
    if (icon.isNull()) {
        log("The image \"" + name.toStdString() + "\" is missing from " +
            bundle.resourceDirectory().toStdString() + "/icons");
    }
    return icon;
}

}  // namespace ondrel::platform
