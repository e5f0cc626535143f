#include "platform/gui/InterfaceLoader.h"

#include <QFile>
#include <QUiLoader>
#include <string>

#include "platform/Log.h"

namespace ondrel::platform {

namespace {

class RegistryUiLoader final : public QUiLoader {
public:
    explicit RegistryUiLoader(const std::map<QString, InterfaceLoader::Factory>& registry)
        : registry_(registry) {
        // Designer plugins would start whatever they wrap (the web engine among
        // them) just to build a widget we make ourselves.
        clearPluginPaths();
    }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        auto it = registry_.find(className);
        if (it == registry_.end()) {
            return QUiLoader::createWidget(className, parent, name);
        }
        QWidget* widget = it->second(parent);
        if (widget != nullptr) {
            widget->setObjectName(name);
        }
        return widget;
    }

private:
    const std::map<QString, InterfaceLoader::Factory>& registry_;
};

}  // namespace

InterfaceLoader::InterfaceLoader(std::filesystem::path folder) : folder_(std::move(folder)) {}

void InterfaceLoader::registerViewClass(const QString& className, Factory factory) {
    registry_[className] = std::move(factory);
}

std::unique_ptr<QWidget> InterfaceLoader::load(std::string_view name) const {
    const std::filesystem::path path = folder_ / (std::string(name) + ".ui");
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        log("Interface file \"" + std::string(name) + "\" cannot be opened at " + path.string());
        return nullptr;
    }
    RegistryUiLoader loader(registry_);
    std::unique_ptr<QWidget> root(loader.load(&file, nullptr));
    if (root == nullptr) {
        log("Interface file \"" + std::string(name) +
            "\" does not load: " + loader.errorString().toStdString());
    }
    return root;
}

void InterfaceLoader::reportMissingOutlet(std::string_view outletName,
                                          std::string_view interfaceName) {
    log("Interface file \"" + std::string(interfaceName) + "\" binds no widget to the outlet " +
        std::string(outletName));
}

}  // namespace ondrel::platform
