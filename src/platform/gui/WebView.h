#pragma once

#include <QWebEngineView>

#include "platform/gui/WebFrame.h"

namespace ondrel::platform {

class WebFrameLoadDelegate;
class WebPolicyDelegate;

// A web view whose every navigation, in any frame, first goes to its policy delegate.
// Links that ask for a new window reach the same policy; a window the policy lets
// through opens in this view's main frame, since we show no browser windows of our
// own. Without a policy delegate everything goes ahead. Main thread only.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    WebFrame mainFrame() { return WebFrame(this, true); }

    // Neither delegate is owned; each must outlive the view or be reset first.
    void setPolicyDelegate(WebPolicyDelegate* delegate) { policyDelegate_ = delegate; }
    void setFrameLoadDelegate(WebFrameLoadDelegate* delegate) { frameLoadDelegate_ = delegate; }
    WebPolicyDelegate* policyDelegate() const { return policyDelegate_; }
    WebFrameLoadDelegate* frameLoadDelegate() const { return frameLoadDelegate_; }

private:
    class Page;
    class NewWindowCatcher;
    friend class WebFrame;

    bool decidePolicy(const QUrl& url, int qtNavigationType, bool isMainFrame, bool newWindow);
    void loadInMainFrame(const QUrl& url);
    void handleNewWindow(const QUrl& url, int qtNavigationType);

    WebPolicyDelegate* policyDelegate_ = nullptr;
    WebFrameLoadDelegate* frameLoadDelegate_ = nullptr;
    int deciding_ = 0;
    QUrl approvedNewWindowUrl_;
};

}  // namespace ondrel::platform
