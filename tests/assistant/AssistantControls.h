#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

#include "assistant/AssistantViewController.h"
#include "assistant/AssistantWindowController.h"

namespace ondrel::test {

// What the controls of an assistant controller show: a row of its table of
// control states. A control the surface does not have reads as hidden.
struct Controls {
    bool microphoneButton;
    bool plot;
    bool listening;  // the listening animation
    bool speaking;   // the window's speaking animation

    friend bool operator==(const Controls&, const Controls&) = default;
    friend void PrintTo(const Controls& c, std::ostream* out) {
        const auto state = [](bool shown) { return shown ? "shown" : "hidden"; };
        *out << "{microphone " << state(c.microphoneButton) << ", plot " << state(c.plot)
             << ", listening " << state(c.listening) << ", speaking " << state(c.speaking) << "}";
    }
};

inline bool shown(const QWidget* widget) {
    return widget != nullptr && !widget->isHidden();
}

inline Controls controlsOf(const AssistantViewController& panel) {
    return {shown(panel.microphoneButton), shown(panel.plot()), shown(panel.myWebview), false};
}

inline Controls controlsOf(const AssistantWindowController& window) {
    return {shown(window.microphoneButton), shown(window.plot()), shown(window.myWebview),
            shown(window.myWebview2)};
}

// The rows of the two tables.
namespace panelRow {
inline constexpr Controls atRest{true, true, false, false};
inline constexpr Controls listening{false, true, true, false};
inline constexpr Controls idle{true, false, false, false};
inline constexpr Controls speaking{false, false, false, false};
}  // namespace panelRow
namespace windowRow {
inline constexpr Controls atRest{true, true, false, false};
inline constexpr Controls listening{false, true, true, false};
inline constexpr Controls idle{true, true, false, false};
inline constexpr Controls speaking{false, true, false, true};
}  // namespace windowRow

// A controller that writes down its controls after every change of them, so a test
// sees each state even when two changes follow each other at once (the end of a
// reply and a follow-on turn), and whether each change ran on the main thread.
template <class Controller>
class Recording final : public Controller {
public:
    static std::shared_ptr<Recording> create(platform::AudioEngine& engine, AssistantHost& host) {
        return std::shared_ptr<Recording>(new Recording(engine, host),
                                          &AssistantController::destroyOnMainThread);
    }

    // Main thread.
    const std::vector<Controls>& changes() const { return changes_; }
    bool changedOnTheMainThreadOnly() const { return offMainThread_ == 0; }
    QColor labelColor() const {
        return this->spokenTextLabel->palette().color(QPalette::WindowText);
    }

protected:
    using Controller::Controller;

    void setControlsVisibility(typename Controller::ControlState state) override {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            ++offMainThread_;  // and nothing else: a widget must not be touched here
            return;
        }
        Controller::setControlsVisibility(state);
        changes_.push_back(controlsOf(*this));
    }

private:
    std::vector<Controls> changes_;
    std::atomic<int> offMainThread_{0};
};

using RecordingPanel = Recording<AssistantViewController>;
using RecordingWindow = Recording<AssistantWindowController>;

// A picture of a surface as it stands on a desktop: its own pixels over a dark
// backdrop, so the window's rounded corners show.
inline QImage onDesktop(QWidget& surface) {
    const QImage own = surface.grab().toImage();
    constexpr int kMargin = 24;
    QImage picture(own.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32);
    picture.fill(QColor(0x30, 0x33, 0x3a));
    QPainter painter(&picture);
    painter.drawImage(kMargin, kMargin, own);
    return picture;
}

}  // namespace ondrel::test
