/*
 * Runs the sign-in page in a window of its own. Loading the window attaches the delegates, brings
 * the window to the front and then loads the page; a caught redirect closes it.
 */
#include "signin/LoginWindowController.h"

#include "platform/gui/WindowLevel.h"

namespace ondrel {

LoginWindowController::LoginWindowController() : WindowController("LoginWindowController") {}

LoginWindowController::~LoginWindowController() {
    // A web view that outlives this controller must not call back into it; one already destroyed
    // reads as null.
    if (loginWebView != nullptr) {
        loginWebView->setPolicyDelegate(nullptr);
        loginWebView->setFrameLoadDelegate(nullptr);
    }
}

void LoginWindowController::bindOutlets() {
    bindOutlet(loginWebView, "loginWebView");
}

void LoginWindowController::windowDidLoad() {
    if (loginWebView != nullptr) {
        loginWebView->setFrameLoadDelegate(this);
        loginWebView->setPolicyDelegate(this);
    }
    if (QWidget* w = window()) {
        platform::setWindowLevel(*w, platform::WindowLevel::floating);
        makeKeyAndOrderFront(*w);
    }
    if (loginWebView != nullptr) {
        loginPage_.load(*loginWebView);
    }
}

void LoginWindowController::webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
    platform::WebView* /*webView*/, const platform::WebNavigationAction& /*actionInformation*/,
    const platform::URLRequest& request, const platform::WebFrame& /*frame*/,
    platform::WebPolicyDecisionListener& listener) {
    const bool caught = loginPage_.catchRedirect(request.url());
    // Answered before close(), so the listener has its decision while the window is still open.
    listener.use();
    if (caught) {
        // The sign-in has ended on the page; the exchange goes on without the window.
        close();
    }
}

}  // namespace ondrel
