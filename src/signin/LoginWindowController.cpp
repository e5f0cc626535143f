#include "signin/LoginWindowController.h"

#include "platform/Log.h"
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
    const QUrl url(authenticator_.loginUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        platform::log(
            "The authorization page's address is not a valid URL; is the OAuth client file in "
            "place?");
        return;
    }
    pageState_ = authenticator_.state();
    loginWebView->mainFrame().loadRequest(platform::URLRequest(url));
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
