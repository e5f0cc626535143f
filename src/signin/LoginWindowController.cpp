#include "signin/LoginWindowController.h"

#include "platform/gui/WindowLevel.h"
#include "signin/LoginRedirect.h"

namespace ondrel {

LoginWindowController::LoginWindowController() : WindowController("LoginWindowController") {}

LoginWindowController::~LoginWindowController() {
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
    if (loginWebView == nullptr) {
        return;
    }
    if (const auto page = LoginRedirect::authorizationPage(authenticator_.loginUrl())) {
        pageState_ = authenticator_.state();
        loginWebView->mainFrame().loadRequest(platform::URLRequest(*page));
    }
}

void LoginWindowController::webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
    platform::WebView* /*webView*/, const platform::WebNavigationAction& /*actionInformation*/,
    const platform::URLRequest& request, const platform::WebFrame& /*frame*/,
    platform::WebPolicyDecisionListener& listener) {
    if (!LoginRedirect::isLoopbackRedirect(request.url())) {
        listener.use();
        return;
    }
    if (const auto code = LoginRedirect::authorizationCode(request.url(), pageState_)) {
        authenticator_.requestToken(*code);
    }
    listener.use();
    close();
}

}  // namespace ondrel
