#include "signin/LoginViewController.h"

#include "signin/LoginRedirect.h"

namespace ondrel {

LoginViewController::LoginViewController(std::string nibName)
    : ViewController(std::move(nibName)) {}

LoginViewController::~LoginViewController() {
    if (webView2 != nullptr) {
        webView2->setPolicyDelegate(nullptr);
        webView2->setFrameLoadDelegate(nullptr);
    }
}

void LoginViewController::bindOutlets() {
    bindOutlet(webView2, "webView2");
}

void LoginViewController::viewDidLoad() {
    if (webView2 == nullptr) {
        return;
    }
    webView2->setFrameLoadDelegate(this);
    webView2->setPolicyDelegate(this);
    loadLoginUrl();
}

void LoginViewController::loadLoginUrl() {
    if (webView2 == nullptr) {
        return;
    }
    if (const auto page = LoginRedirect::authorizationPage(authenticator_.loginUrl())) {
        pageState_ = authenticator_.state();
        webView2->mainFrame().loadRequest(platform::URLRequest(*page));
    }
}

void LoginViewController::webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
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
    loadLoginUrl();
    listener.use();
}

}  // namespace ondrel
