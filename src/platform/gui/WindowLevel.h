#pragma once

#include <QWidget>

namespace ondrel::platform {

// How a window stacks against other windows. X11 window managers keep one layer
// above normal windows (_NET_WM_STATE_ABOVE); both raised levels live there, and a
// maximum-level window is also raised whenever it is shown.
enum class WindowLevel { normal, floating, maximum };

// Changing the stacking flags makes Qt recreate the native window, which hides it;
// a window that was visible is shown again.
void setWindowLevel(QWidget& window, WindowLevel level);

WindowLevel windowLevel(const QWidget& window);

}  // namespace ondrel::platform
