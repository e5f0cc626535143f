#pragma once

#include "platform/gui/URLRequest.h"
#include "platform/gui/WebFrame.h"
#include "platform/gui/WebNavigationAction.h"
#include "platform/gui/WebPolicyDecisionListener.h"

namespace ondrel::platform {

class WebView;

// Decides on every navigation of any frame of a web view, links that ask for a new
// window included. Called on the main thread, before the navigation starts.
class WebPolicyDelegate {
public:
    virtual ~WebPolicyDelegate() = default;

    virtual void webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        WebView* webView, const WebNavigationAction& actionInformation, const URLRequest& request,
        const WebFrame& frame, WebPolicyDecisionListener& listener) = 0;
};

}  // namespace ondrel::platform
