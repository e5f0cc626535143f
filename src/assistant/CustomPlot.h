#pragma once

#include <any>
#include <functional>

#include "platform/gui/WaveformPlot.h"

namespace ondrel {

// The clickable host of an assistant controller's live microphone plot; made by the
// interface file. A click goes to the handler the controller gave it, in place of
// the plot's own mouse handling. Main thread only.
class CustomPlot : public platform::WaveformPlot {
    Q_OBJECT

public:
    // Takes the click's event (a QMouseEvent*). Runs on the main thread.
    using Handler = std::function<void(const std::any& event)>;

    explicit CustomPlot(QWidget* parent = nullptr);

    void setClickListenerWithH(Handler handler);
    const Handler& handler() const { return handler_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Handler handler_;
};

}  // namespace ondrel
