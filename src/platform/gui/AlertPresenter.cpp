/*
 * Forwards the static accessors to one ProcessWide holder, whose second type argument names the
 * message box presenter, the one the header promises as the default.
 */
#include "platform/gui/AlertPresenter.h"

#include "platform/ProcessWide.h"
#include "platform/gui/MessageBoxAlertPresenter.h"

namespace ondrel::platform {

using InstalledAlertPresenter = ProcessWide<AlertPresenter, MessageBoxAlertPresenter>;

std::shared_ptr<AlertPresenter> AlertPresenter::current() {
    return InstalledAlertPresenter::current();
}

void AlertPresenter::setCurrent(std::shared_ptr<AlertPresenter> presenter) {
    InstalledAlertPresenter::setCurrent(std::move(presenter));
}

}  // namespace ondrel::platform
