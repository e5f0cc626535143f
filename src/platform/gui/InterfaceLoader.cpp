/*
 * Resolves an interface name to a path, opens the file and has Qt's form loader build the widget
 * tree, with registered class names diverted to their factories. Each load() makes its own
 * RegistryUiLoader over the current registry, so a view class must be registered before a file
 * that uses it loads.
 */
#include "platform/gui/InterfaceLoader.h"

#include <QFile>
#include <QUiLoader>
#include <string>

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

// QUiLoader calls createWidget() for the widgets of a form; the override tries the registry first
// and leaves other names to Qt. It refers to the InterfaceLoader's map without copying it, so it
// must not outlive that object.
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
            // The factory receives only the parent, and bindOutlet() finds widgets by object name,
            // so the name is set here.
            widget->setObjectName(name);
        }
        return widget;
    }

private:
    const std::map<QString, InterfaceLoader::Factory>& registry_;
};

}  // namespace

void InterfaceLoader::registerViewClass(const QString& className, Factory factory) {
    // Registering a class name again replaces its factory.
    registry_[className] = std::move(factory);
}

std::unique_ptr<QWidget> InterfaceLoader::load(std::string_view name) const {
    const QString fileName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString path;
    if (folder_) {
        // This path is not checked here; a missing file shows up when open() fails.
        path = QString::fromStdString((*folder_ / (std::string(name) + ".ui")).string());
    } else {
        path = Bundle::main().urlForResource("ui/" + fileName, "ui").toLocalFile();
        if (path.isEmpty()) {
            log("Interface file \"" + std::string(name) + "\" is missing from " +
                Bundle::main().resourceDirectory().toStdString() + "/ui");
            return nullptr;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log("Interface file \"" + std::string(name) + "\" cannot be opened at " +
            path.toStdString());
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
