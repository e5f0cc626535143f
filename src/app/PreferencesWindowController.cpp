/*
 * Drives a two-tab settings window whose widgets come from an interface file. Loading binds the
 * outlets and connects the buttons, then shows the General tab, starts the global shortcuts, fills
 * in the About texts and sets the login check box from the stored setting. From then on clicks
 * drive it: the tab buttons swap two views, the link buttons share one helper that hands an
 * address to the workspace, and the check box stores its state and updates the login item. Outlets
 * are tested for null before they are dereferenced, so a widget the interface file lacks is passed
 * over.
 */
#include "app/PreferencesWindowController.h"

#include <QAbstractButton>
#include <QUrl>

#include "OndrelSettings.h"
#include "app/KSShortCut.h"
#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Application.h"
#include "platform/gui/Image.h"
#include "platform/gui/Workspace.h"

namespace ondrel {

namespace {

// Large enough to read as the program's face on the About tab, small enough to
// leave the texts room.
constexpr int kIconSize = 96;

}  // namespace

PreferencesWindowController::PreferencesWindowController()
    : PreferencesWindowController(platform::Application::shared()->workspace()) {}

// Keeps a reference to the workspace, which must therefore outlive this controller.
PreferencesWindowController::PreferencesWindowController(platform::Workspace& workspace)
    : WindowController("PreferencesWindow"), workspace_(workspace) {}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::bindOutlets() {
    bindOutlet(shortcutView, "shortcutView");
    bindOutlet(appCopyright, "appCopyright");
    bindOutlet(appVersion, "appVersion");
    bindOutlet(appName, "appName");
    bindOutlet(appIconImage, "appIconImage");
    bindOutlet(generalVIew, "generalVIew");
    bindOutlet(aboutView, "aboutView");
    bindOutlet(runAtLaunchCheckBox, "runAtLaunchCheckBox");
    bindOutlet(generalTabButton_, "generalTabButton");
    bindOutlet(aboutTabButton_, "aboutTabButton");

    // The interface file names the buttons; their actions are ours.
    const std::pair<const char*, void (PreferencesWindowController::*)(QObject*)> actions[] = {
        {"generalTabButton", &PreferencesWindowController::GeneralTabClick},
        {"aboutTabButton", &PreferencesWindowController::AboutTabClick},
        {"faqButton", &PreferencesWindowController::FAQClick},
        {"fanPageButton", &PreferencesWindowController::FanPageClick},
        {"twitterButton", &PreferencesWindowController::TwitterClick},
        {"websiteButton", &PreferencesWindowController::MorvaneClick},
        {"runAtLaunchCheckBox", &PreferencesWindowController::runAtLaunchStateChanged},
    };
    // The check box appears here as well as among the outlets above: this pass only connects its
    // click.
    for (const auto& [name, action] : actions) {
        QPointer<QAbstractButton> button;
        bindOutlet(button, name);
        // The button is also the connection's context, so the connection ends with it. The lambda
        // calls through `this`, so the controller must still exist whenever a button can be
        // clicked.
        if (button != nullptr) {
            // clicked, not toggled: setting the check box from the stored value
            // must not store it again.
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [this, action, sender = button.data()] { (this->*action)(sender); });
        }
    }
}

void PreferencesWindowController::windowDidLoad() {
    WindowController::windowDidLoad();
    // Called directly to reach a known state, whatever visibility the interface file gave the two
    // views.
    GeneralTabClick(nullptr);
    // Not kept: its observations and shortcut actions keep it.
    KSShortCut::initWithView(shortcutView);
    showAboutData();
    if (runAtLaunchCheckBox != nullptr) {
        const platform::UserDefaults& defaults = platform::UserDefaults::standard();
        // A setting that was never stored counts as off: objectForKey() then gives an invalid
        // value and the box starts unchecked.
        const bool on = defaults.objectForKey(kRunAtLaunchEnable).isValid() &&
                        defaults.boolForKey(kRunAtLaunchEnable);
        runAtLaunchCheckBox->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void PreferencesWindowController::GeneralTabClick(QObject* /*sender*/) {
    if (aboutView != nullptr) {
        aboutView->hide();
    }
    if (generalVIew != nullptr) {
        generalVIew->show();
    }
    if (generalTabButton_ != nullptr) {
        // Needed when the tab is chosen without a click, as windowDidLoad() does. setChecked()
        // does not emit clicked, so this does not call itself again.
        generalTabButton_->setChecked(true);
    }
}

void PreferencesWindowController::AboutTabClick(QObject* /*sender*/) {
    if (aboutView != nullptr) {
        aboutView->show();
    }
    if (generalVIew != nullptr) {
        generalVIew->hide();
    }
    if (aboutTabButton_ != nullptr) {
        aboutTabButton_->setChecked(true);
    }
    // Filled in again on each visit, although windowDidLoad() has done it once.
    showAboutData();
}

void PreferencesWindowController::showAboutData() {
    if (appIconImage != nullptr) {
        const QIcon icon = platform::Image::named(QStringLiteral("NSApplicationIcon"));
        // The size is in logical pixels: at a device ratio of 2 the 96 by 96 request can yield a
        // 192 by 192 pixmap that is still laid out at 96, which stays sharp on a dense screen.
        appIconImage->setPixmap(
            icon.pixmap(QSize(kIconSize, kIconSize), appIconImage->devicePixelRatioF()));
    }
    const platform::Bundle& bundle = platform::Bundle::main();
    if (appName != nullptr) {
        appName->setText(bundle.infoValue(QStringLiteral("CFBundleName")));
    }
    if (appVersion != nullptr) {
        appVersion->setText(bundle.infoValue(QStringLiteral("CFBundleShortVersionString")));
    }
    if (appCopyright != nullptr) {
        appCopyright->setText(bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")));
    }
}

void PreferencesWindowController::runAtLaunchStateChanged(QObject* /*sender*/) {
    if (runAtLaunchCheckBox == nullptr) {
        return;
    }
    // Everything but unchecked counts as on, a partly checked box included.
    const bool on = runAtLaunchCheckBox->checkState() != Qt::Unchecked;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Stored before the login item is touched, so the user's choice is on record even if that step
    // fails.
    defaults.setBool(kRunAtLaunchEnable, on);
    defaults.synchronize();
    // A failure is logged there; the stored setting is applied again at the next
    // launch.
    platform::LoginItem::setEnabled(QString::fromUtf8(settings::kLoginItemIdentifier), on);
}

// The one way out for all four link buttons; the address is read as UTF-8.
void PreferencesWindowController::openLink(const char* address) {
    workspace_.openURL(QUrl(QString::fromUtf8(address)));
}

void PreferencesWindowController::FAQClick(QObject* /*sender*/) {
    openLink(settings::kHelpForumUrl);
}

void PreferencesWindowController::FanPageClick(QObject* /*sender*/) {
    openLink(settings::kFanPageUrl);
}

void PreferencesWindowController::TwitterClick(QObject* /*sender*/) {
    openLink(settings::kSocialPageUrl);
}

void PreferencesWindowController::MorvaneClick(QObject* /*sender*/) {
    openLink(settings::kWebsiteUrl);
}

}  // namespace ondrel
