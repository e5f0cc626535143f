#pragma once

#include <QPointer>

#include "platform/gui/URLRequest.h"

namespace ondrel::platform {

class WebView;

// One frame of a web view: its main frame, or a frame inside the page (an iframe or
// a window the page asked for). Only the main frame loads requests.
class WebFrame {
public:
    WebFrame(WebView* webView, bool isMainFrame) : webView_(webView), isMainFrame_(isMainFrame) {}

    bool isMainFrame() const { return isMainFrame_; }
    WebView* webView() const { return webView_.data(); }

    // Loads the request in this frame. Asked for while the view's policy delegate is
    // deciding, the load starts right after the decision.
    void loadRequest(const URLRequest& request) const;

private:
    QPointer<WebView> webView_;
    bool isMainFrame_;
};

}  // namespace ondrel::platform
