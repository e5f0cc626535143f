#pragma once

#include <QPoint>

class QMenu;
class QMouseEvent;
class QWidget;

namespace ondrel::platform {

// Menus popped up over our own views, as the gear buttons of the assistant panel
// and window do. Each call returns when the menu has closed, after the chosen
// item's action has run. A null menu or view pops nothing up. Main thread only.
class Menu {
public:
    // At `location`, in the view's own coordinates.
    static void popUpContextMenu(QMenu* menu, const QPoint& location, QWidget* view);
    // Where the mouse event happened; the event may have gone to another widget
    // than the view.
    static void popUpContextMenu(QMenu* menu, const QMouseEvent& event, QWidget* view);
};

}  // namespace ondrel::platform
