#pragma once

#include <memory>

namespace ondrel::platform {

class Alert;

// What puts an alert in front of the user. The process has one current presenter,
// the desktop's message box unless another was installed with setCurrent (tests
// install one that records the alert and answers at once).
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Main thread only (Alert::runModal brings the alert there). Shows the alert
    // modally and returns the button pressed: Alert::firstButtonReturn for the
    // first, one more for each after it.
    virtual int present(const Alert& alert) = 0;

    // Callable from any thread.
    static std::shared_ptr<AlertPresenter> current();
    // Installs a presenter for the whole process; nullptr puts the message box back.
    static void setCurrent(std::shared_ptr<AlertPresenter> presenter);
};

}  // namespace ondrel::platform
