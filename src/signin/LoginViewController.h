#pragma once

#include <QPointer>
#include <string>

#include "platform/gui/ViewController.h"
#include "platform/gui/WebFrameLoadDelegate.h"
#include "platform/gui/WebPolicyDelegate.h"
#include "platform/gui/WebView.h"
#include "signin/Authenticator.h"
#include "signin/LoginPage.h"

namespace ondrel {

// The sign-in view shown in the tray popover while the user is signed out: the
// provider's authorization page, watched for the redirect that carries the code.
// After a caught redirect it shows a fresh authorization page. Main thread only.
class LoginViewController : public platform::ViewController,
                            public platform::WebPolicyDelegate,
                            public platform::WebFrameLoadDelegate {
public:
    explicit LoginViewController(std::string nibName = "LoginView");
    ~LoginViewController() override;

    // Bound when the view loads; empty before, or when the file has no such view.
    QPointer<platform::WebView> webView2;

    Authenticator& authenticator() { return authenticator_; }

    // Loads the authorization page into webView2.
    void loadLoginUrl();

    // Called on the main thread before each navigation of the page.
    void webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        platform::WebView* webView, const platform::WebNavigationAction& actionInformation,
        const platform::URLRequest& request, const platform::WebFrame& frame,
        platform::WebPolicyDecisionListener& listener) override;

protected:
    void bindOutlets() override;
    void viewDidLoad() override;

private:
    Authenticator authenticator_;
    LoginPage loginPage_{authenticator_};
};

}  // namespace ondrel
