/*
 * Fills the area to be repainted with white, then runs the base painting.
 */
#include "assistant/AssisView.h"

#include <QPaintEvent>
#include <QPainter>

namespace ondrel {

AssisView::AssisView(QWidget* parent) : QWidget(parent) {}

void AssisView::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class paints, as a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
    }
    QWidget::paintEvent(event);
}

}  // namespace ondrel
