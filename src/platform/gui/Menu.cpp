#include "platform/gui/Menu.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace ondrel::platform {

void Menu::popUpContextMenu(QMenu* menu, const QPoint& location, QWidget* view) {
    if (menu == nullptr || view == nullptr) {
        return;
    }
    // QMenu keeps itself on the screen, opening upwards or leftwards near an edge.
    menu->exec(view->mapToGlobal(location));
}

void Menu::popUpContextMenu(QMenu* menu, const QMouseEvent& event, QWidget* view) {
    if (menu == nullptr || view == nullptr) {
        return;
    }
    menu->exec(event.globalPosition().toPoint());
}

}  // namespace ondrel::platform
