#pragma once

#include "platform/gui/AlertPresenter.h"

namespace ondrel::platform {

// Shows alerts as QMessageBox dialogs: the message text in bold above the
// informative text, the application's icon (QApplication::windowIcon()) marked with
// the desktop's warning or error sign by style, the application's name as the
// title, and the buttons with the first one as the default (Return) and, when
// there are two or more, the last one on Escape.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int present(const Alert& alert) override;
};

}  // namespace ondrel::platform
