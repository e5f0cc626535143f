/*
 * Keeps the level in a dynamic property of the window, since the on-top flag alone cannot tell
 * floating from maximum.
 */
#include "platform/gui/WindowLevel.h"

#include <QVariant>

namespace ondrel::platform {

namespace {
constexpr char kLevelProperty[] = "ondrelWindowLevel";
}

void setWindowLevel(QWidget& window, WindowLevel level) {
    // Must be read before setWindowFlag(), which hides the window.
    const bool wasVisible = window.isVisible();
    window.setProperty(kLevelProperty, static_cast<int>(level));
    window.setWindowFlag(Qt::WindowStaysOnTopHint, level != WindowLevel::normal);
    if (wasVisible) {
        window.show();
    }
    if (level == WindowLevel::maximum && window.isVisible()) {
        window.raise();
    }
}

WindowLevel windowLevel(const QWidget& window) {
    const QVariant level = window.property(kLevelProperty);
    // A window that was never given a level lacks the property and reads as normal.
    return level.isValid() ? static_cast<WindowLevel>(level.toInt()) : WindowLevel::normal;
}

}  // namespace ondrel::platform
