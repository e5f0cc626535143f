#include "signin/LoginViewController.h"

#include "platform/Log.h"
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
    const QUrl url(authenticator_.loginUrl(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        platform::log(
            "The authorization page's address is not a valid URL; is the OAuth client file in "
            "place?");
        return;
    }
    pageState_ = authenticator_.state();
    webView2->mainFrame().loadRequest(platform::URLRequest(url));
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
