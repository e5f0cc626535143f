#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace ondrel::platform {

namespace {

QString executableDirectory() {
    // /proc/self/exe rather than QCoreApplication::applicationDirPath(): resources
    // are wanted before the application object exists, and by tests without one.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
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
    const QByteArray bytes = file.readAll();
    const auto info = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!info.is_object()) {
        log("Bundle: " + path.toStdString() + " is not a JSON object");
        return {};
    }
    const auto it = info.find(key.toStdString());
    if (it == info.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace ondrel::platform
