/*
 * Checks a load request and hands its URL to the view, which does the loading.
 */
#include "platform/gui/WebFrame.h"

#include "platform/Log.h"
#include "platform/gui/WebView.h"

namespace ondrel::platform {

void WebFrame::loadRequest(const URLRequest& request) const {
    // The QPointer turns null when the view is destroyed, so a frame kept longer does nothing.
    if (webView_ == nullptr) {
        return;
    }
    if (!isMainFrame_) {
        log("Only the main frame of a web view loads requests");
        return;
    }
    if (!request.url().isValid()) {
        log("Web view asked to load a request without a valid URL");
        return;
    }
    webView_->loadInMainFrame(request.url());
}

}  // namespace ondrel::platform
