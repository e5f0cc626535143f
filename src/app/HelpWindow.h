#pragma once

#include <QPointer>

#include "platform/gui/WebFrameLoadDelegate.h"
#include "platform/gui/WebPolicyDelegate.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WindowController.h"

namespace ondrel {

namespace platform {
class Workspace;
}

// The help window: our help page in a web view that keeps the page to itself. Every
// link the user clicks on it goes to the default browser instead. Main thread only.
class HelpWindow : public platform::WindowController,
                   public platform::WebPolicyDelegate,
                   public platform::WebFrameLoadDelegate {
public:
    // Links go to the application's workspace; the Application must exist.
    HelpWindow();
    explicit HelpWindow(platform::Workspace& workspace);
    ~HelpWindow() override;

    // Bound when the window loads; empty before, or when the file has no such view.
    QPointer<platform::WebView> helpWebView;

    // Called on the main thread before each navigation of the help page.
    void webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        platform::WebView* webView, const platform::WebNavigationAction& actionInformation,
        const platform::URLRequest& request, const platform::WebFrame& frame,
        platform::WebPolicyDecisionListener& listener) override;

protected:
    void bindOutlets() override;
    void windowDidLoad() override;

private:
    platform::Workspace& workspace_;
};

}  // namespace ondrel
