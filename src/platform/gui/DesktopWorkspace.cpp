/*
 * Hands valid URLs to the desktop's handler through Qt; an invalid one is logged and refused.
 */
#include "platform/gui/DesktopWorkspace.h"

#include <QDesktopServices>

#include "platform/Log.h"

namespace ondrel::platform {

bool DesktopWorkspace::openURL(const QUrl& url) {
    if (!url.isValid()) {
        log("Cannot open an invalid URL");
        return false;
    }
    return QDesktopServices::openUrl(url);
}

}  // namespace ondrel::platform
