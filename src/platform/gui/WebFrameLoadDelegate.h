#pragma once

#include <QString>

#include "platform/gui/WebFrame.h"

namespace ondrel::platform {

class WebView;

// Hears how loads of the main frame end. Called on the main thread.
class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() = default;

    virtual void webViewDidFinishLoadForFrame(WebView* /*webView*/, const WebFrame& /*frame*/) {}
    virtual void webViewDidFailLoadForFrame(WebView* /*webView*/, const WebFrame& /*frame*/) {}
};

}  // namespace ondrel::platform
