/*
 * Posts work through the application object, so that object must already exist.
 */
#include "platform/audio/MainThread.h"

#include <QCoreApplication>

namespace ondrel::platform {

void postToMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace ondrel::platform
