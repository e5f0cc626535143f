#include "assistant/CustomPlot.h"

#include <QMouseEvent>

namespace ondrel {

CustomPlot::CustomPlot(QWidget* parent) : platform::WaveformPlot(parent) {}

void CustomPlot::setClickListenerWithH(Handler handler) {
    handler_ = std::move(handler);
}

void CustomPlot::mousePressEvent(QMouseEvent* event) {
    if (handler_) {
        event->accept();
        // A copy: the handler may replace itself.
        const Handler handler = handler_;
        handler(std::any(event));
    }
}

}  // namespace ondrel
