#pragma once

#include <QString>
#include <QUrl>

#include "platform/gui/WebView.h"
#include "signin/Authenticator.h"

namespace ondrel {

// The authorization page as both sign-in views run it: loaded with the state of the
// sign-in it starts, and watched for the loopback redirect that ends it. Only a
// redirect carrying the state of the page last loaded hands its code on, so a stale
// page cannot sign the user in. Main thread only.
class LoginPage {
public:
    // The Authenticator gives the page and takes the code; it must outlive this.
    explicit LoginPage(Authenticator& authenticator) : authenticator_(authenticator) {}

    // Loads the authorization page into the view's main frame; nothing, with one log
    // line, when the client file gives no valid address.
    void load(platform::WebView& webView);

    // Whether a navigation to `url` is the redirect that ends the sign-in. When it
    // is and carries this page's state, its code goes to requestToken.
    bool catchRedirect(const QUrl& url);

private:
    Authenticator& authenticator_;
    QString state_;
};

}  // namespace ondrel
