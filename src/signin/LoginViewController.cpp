/*
 * Runs the sign-in page in the popover's web view. Once the view has loaded, each navigation goes
 * through loginPage_, and a caught redirect loads the page again.
 */
#include "signin/LoginViewController.h"

namespace ondrel {

LoginViewController::LoginViewController(std::string nibName)
    : ViewController(std::move(nibName)) {}

LoginViewController::~LoginViewController() {
    // The view may already be gone, or may outlive this object; then it must not keep pointers to
    // a destroyed delegate.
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
    // Both delegates are set before the load, so the page's first navigation is already watched.
    webView2->setFrameLoadDelegate(this);
    webView2->setPolicyDelegate(this);
    loadLoginUrl();
}

void LoginViewController::loadLoginUrl() {
    if (webView2 != nullptr) {
        loginPage_.load(*webView2);
    }
}

void LoginViewController::webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
    platform::WebView* /*webView*/, const platform::WebNavigationAction& /*actionInformation*/,
    const platform::URLRequest& request, const platform::WebFrame& /*frame*/,
    platform::WebPolicyDecisionListener& listener) {
    if (loginPage_.catchRedirect(request.url())) {
        // A fresh page for the next sign-in, since this one has ended.
        loadLoginUrl();
    }
    listener.use();
}

}  // namespace ondrel
