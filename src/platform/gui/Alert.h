#pragma once

#include <QString>
#include <QStringList>

namespace ondrel::platform {

// How serious the condition an alert tells of is. The numbers are the ones callers
// keep: warning 0, informational 1, critical 2.
enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// A modal message that the user must acknowledge: a message text, an informative
// text under it, and the buttons to answer with. A plain value: set it up on any
// thread, then runModal().
class Alert {
public:
    // The answer of the first button; the second answers one more, and so on.
    static constexpr int firstButtonReturn = 1000;
    // What runModal() answers when it queued the alert instead of running it.
    static constexpr int queuedReturn = 0;

    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle style) { style_ = style; }  // warning unless set

    const QString& messageText() const { return messageText_; }
    void setMessageText(const QString& text) { messageText_ = text; }

    const QString& informativeText() const { return informativeText_; }
    void setInformativeText(const QString& text) { informativeText_ = text; }

    // Buttons in the order added; the first is the default one (Return presses it).
    // An alert with none shows one button "OK".
    void addButtonWithTitle(const QString& title) { buttonTitles_.append(title); }
    // The titles added, empty when the alert keeps its one default button.
    const QStringList& buttonTitles() const { return buttonTitles_; }

    // Modal dialogs run on the main thread. There, this shows the alert through
    // AlertPresenter::current() and returns the button pressed (firstButtonReturn
    // + its index) once the user has answered. On any other thread it queues a copy
    // of the alert to the main queue and returns queuedReturn at once: waiting here
    // for the main thread could deadlock against a main thread that waits on this
    // one, and no caller depends on the answer.
    int runModal() const;

private:
    AlertStyle style_ = AlertStyle::warning;
    QString messageText_;
    QString informativeText_;
    QStringList buttonTitles_;
};

}  // namespace ondrel::platform
