/*
 * Resolves resource names and Info values to what is on disk at the moment of the call. Both
 * lookups build their paths on resourceDirectory(), so the override moves them together. The
 * object holds no state of its own, and failures come back as empty values instead of exceptions.
 */
#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/Json.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

QString executableDirectory() {
    // /proc/self/exe rather than QCoreApplication::applicationDirPath(): resources
    // are wanted before the application object exists, and by tests without one.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // canonicalFilePath() follows the link to the real binary, and absolutePath() drops its name:
    // /opt/x/bin/ondrel gives /opt/x/bin.
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

}  // namespace

const Bundle& Bundle::main() {
    static const Bundle bundle;
    return bundle;
}

QString Bundle::resourceDirectory() const {
    const QString override = qEnvironmentVariable("ONDREL_RESOURCE_DIR");
    if (!override.isEmpty()) {
        // A relative override is taken from the working directory of the moment.
        return QDir::cleanPath(QDir(override).absolutePath());
    }
    return QDir::cleanPath(executableDirectory() + QStringLiteral("/../share/ondrel"));
}

QUrl Bundle::urlForResource(const QString& name, const QString& extension) const {
    if (name.isEmpty()) {
        return {};
    }
    const QString fileName = extension.isEmpty() ? name : name + u'.' + extension;
    const QFileInfo file(resourceDirectory() + u'/' + fileName);
    // A folder of that name does not count as a resource.
    if (!file.isFile()) {
        return {};
    }
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

QString Bundle::infoValue(const QString& key) const {
    const QString path = resourceDirectory() + QStringLiteral("/Info.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log("Bundle: cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        return {};
    }
    QString error;
    const auto info = Json::parse(file.readAll(), &error);
    if (!info) {
        log("Bundle: " + path.toStdString() + " is not JSON: " + error.toStdString());
        return {};
    }
    return info->member(key).text().value_or(QString());
}

}  // namespace ondrel::platform
