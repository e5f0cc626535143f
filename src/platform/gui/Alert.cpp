/*
 * Presents an alert directly on the application's thread; elsewhere, or when no QCoreApplication
 * exists, it posts a copy to the main queue and answers 0.
 */
#include "platform/gui/Alert.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/Dispatch.h"
#include "platform/gui/AlertPresenter.h"

namespace ondrel::platform {

int Alert::runModal() const {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        return AlertPresenter::current()->present(*this);
    }
    Dispatch::mainAsync([alert = *this] { AlertPresenter::current()->present(alert); });
    return queuedReturn;
}

}  // namespace ondrel::platform
