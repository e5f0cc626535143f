#include "platform/SystemClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <climits>
#include <cmath>

#include "platform/Dispatch.h"

namespace ondrel::platform {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

void SystemClock::callAfter(double seconds, std::function<void()> fn) {
    // The deadline is taken here, on the caller's thread, so the trip to the main
    // thread does not lengthen the delay.
    const auto msecs = static_cast<qint64>(std::ceil(std::max(seconds, 0.0) * 1000.0));
    QDeadlineTimer deadline(msecs, Qt::PreciseTimer);
    Dispatch::mainAsync([deadline, fn = std::move(fn)]() mutable {
        const qint64 remaining = std::min<qint64>(deadline.remainingTime(), INT_MAX);
        QTimer::singleShot(static_cast<int>(remaining), Qt::PreciseTimer,
                           QCoreApplication::instance(), std::move(fn));
    });
}

}  // namespace ondrel::platform
