#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::platform {

// Loads interface files (Qt Designer .ui) by name: NAME is ui/NAME.ui in the
// bundle's resource folder, or NAME.ui in a folder given at construction. A class
// name in a file that is in the registry is made by its factory, so our own views
// come out as themselves and not as the Qt class they extend. Main thread only.
class InterfaceLoader {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    InterfaceLoader() = default;
    explicit InterfaceLoader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void registerViewClass(const QString& className, Factory factory);

    // The widget tree of NAME.ui as a new top-level widget owned by the caller.
    // nullptr, after one log line, when the file is missing or does not load.
    std::unique_ptr<QWidget> load(std::string_view name) const;

    // Binds an outlet: the widget of type T named outletName under root. A missing
    // or differently typed widget leaves the outlet empty, with one log line naming
    // the interface file.
    template <typename T>
    static void bindOutlet(QWidget* root, QPointer<T>& outlet, const char* outletName,
                           std::string_view interfaceName) {
        outlet = root != nullptr ? root->findChild<T*>(QString::fromLatin1(outletName)) : nullptr;
        if (outlet == nullptr) {
            reportMissingOutlet(outletName, interfaceName);
        }
    }

private:
    static void reportMissingOutlet(std::string_view outletName, std::string_view interfaceName);

    std::optional<std::filesystem::path> folder_;
    std::map<QString, Factory> registry_;
};

}  // namespace ondrel::platform
