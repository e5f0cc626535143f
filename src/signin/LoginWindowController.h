#pragma once

#include <QPointer>

#include "platform/gui/WebFrameLoadDelegate.h"
#include "platform/gui/WebPolicyDelegate.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WindowController.h"
#include "signin/Authenticator.h"
#include "signin/LoginPage.h"

namespace ondrel {

// The sign-in window: the provider's authorization page in a floating window that
// closes itself once the redirect with the code has been caught. Each window has
// its own Authenticator. Main thread only.
class LoginWindowController : public platform::WindowController,
                              public platform::WebPolicyDelegate,
                              public platform::WebFrameLoadDelegate {
public:
    LoginWindowController();
    ~LoginWindowController() override;

    // Bound when the window loads; empty before, or when the file has no such view.
    QPointer<platform::WebView> loginWebView;

    Authenticator& authenticator() { return authenticator_; }

    // Called on the main thread before each navigation of the page.
    void webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        platform::WebView* webView, const platform::WebNavigationAction& actionInformation,
        const platform::URLRequest& request, const platform::WebFrame& frame,
        platform::WebPolicyDecisionListener& listener) override;

protected:
    void bindOutlets() override;
    void windowDidLoad() override;

private:
    Authenticator authenticator_;
    LoginPage loginPage_{authenticator_};
};

}  // namespace ondrel
