/*
 * Shows the bundled help page in a web view and hands clicked links to the workspace instead of
 * following them in place. windowDidLoad installs this object as both delegates before it requests
 * the page, so the first load already passes through the policy method.
 */
#include "app/HelpWindow.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowLevel.h"
#include "platform/gui/Workspace.h"

namespace ondrel {

HelpWindow::HelpWindow() : HelpWindow(platform::Application::shared()->workspace()) {}

HelpWindow::HelpWindow(platform::Workspace& workspace)
    : WindowController("HelpWindow"), workspace_(workspace) {}

HelpWindow::~HelpWindow() {
    // The view was given this object as a bare pointer; clearing both delegates keeps a view that
    // lives longer from calling into it.
    if (helpWebView != nullptr) {
        helpWebView->setPolicyDelegate(nullptr);
        helpWebView->setFrameLoadDelegate(nullptr);
    }
}

void HelpWindow::bindOutlets() {
    bindOutlet(helpWebView, "helpWebView");
}

void HelpWindow::windowDidLoad() {
    if (QWidget* w = window()) {
        makeKeyAndOrderFront(*w);
        platform::setWindowLevel(*w, platform::WindowLevel::maximum);
    }
    if (helpWebView == nullptr) {
        return;
    }
    helpWebView->setFrameLoadDelegate(this);
    helpWebView->setPolicyDelegate(this);
    const QUrl page = platform::Bundle::main().urlForResource("Help", "html");
    if (page.isEmpty()) {
        platform::log("The help page Help.html is missing from " +
                      platform::Bundle::main().resourceDirectory().toStdString());
        return;
    }
    helpWebView->mainFrame().loadRequest(platform::URLRequest(page));
}

void HelpWindow::webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
    platform::WebView* /*webView*/, const platform::WebNavigationAction& actionInformation,
    const platform::URLRequest& /*request*/, const platform::WebFrame& /*frame*/,
    platform::WebPolicyDecisionListener& listener) {
    // Loading the help page itself is no link click and must be let through, or the window would
    // stay empty.
    if (actionInformation.navigationType != platform::WebNavigationType::linkClicked) {
        listener.use();
        return;
    }
    if (actionInformation.originalURL.isEmpty()) {
        platform::log("A link on the help page has no address");
    } else {
        workspace_.openURL(actionInformation.originalURL);
    }
    // Link clicks end here with or without an address, so the help page stays in view.
    listener.ignore();
}

}  // namespace ondrel
