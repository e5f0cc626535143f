/*
 * Opens the authorization page, then matches the redirect that ends it against the state_ kept
 * from the load.
 */
#include "signin/LoginPage.h"

#include "platform/gui/URLRequest.h"
#include "signin/LoginRedirect.h"

namespace ondrel {

void LoginPage::load(platform::WebView& webView) {
    if (const auto page = LoginRedirect::authorizationPage(authenticator_.loginUrl())) {
        state_ = authenticator_.state();
        webView.mainFrame().loadRequest(platform::URLRequest(*page));
    }
}

bool LoginPage::catchRedirect(const QUrl& url) {
    if (!LoginRedirect::isLoopbackRedirect(url)) {
        return false;
    }
    if (const auto code = LoginRedirect::authorizationCode(url, state_)) {
        authenticator_.requestToken(*code);
    }
    // True even when no code was handed on, so the caller ends this page either way.
    return true;
}

}  // namespace ondrel
