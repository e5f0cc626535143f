#include "platform/gui/WebView.h"

#include <QMetaObject>
#include <QWebEnginePage>

#include "platform/gui/Application.h"
#include "platform/gui/WebFrameLoadDelegate.h"
#include "platform/gui/WebPolicyDelegate.h"

namespace ondrel::platform {

namespace {

WebNavigationType navigationTypeOf(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return WebNavigationType::linkClicked;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return WebNavigationType::formSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return WebNavigationType::backForward;
        case QWebEnginePage::NavigationTypeReload:
            return WebNavigationType::reload;
        case QWebEnginePage::NavigationTypeTyped:
        case QWebEnginePage::NavigationTypeRedirect:
        case QWebEnginePage::NavigationTypeOther:
            break;
    }
    return WebNavigationType::other;
}

}  // namespace

class WebView::Page final : public QWebEnginePage {
public:
    explicit Page(WebView* view) : QWebEnginePage(view), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return view_->decidePolicy(url, type, isMainFrame, false);
    }

    QWebEnginePage* createWindow(WebWindowType /*type*/) override;

private:
    WebView* view_;
};

// Stands in for the window a page asks for, just long enough to learn where that
// window would go. The engine deletes nothing of ours: the catcher removes itself.
class WebView::NewWindowCatcher final : public QWebEnginePage {
public:
    explicit NewWindowCatcher(WebView* view) : QWebEnginePage(view), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type,
                                 bool /*isMainFrame*/) override {
        if (!caught_) {
            caught_ = true;
            view_->handleNewWindow(url, type);
            deleteLater();
        }
        return false;
    }

private:
    WebView* view_;
    bool caught_ = false;
};

QWebEnginePage* WebView::Page::createWindow(WebWindowType /*type*/) {
    return new NewWindowCatcher(view_);
}

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new Page(this);
    setPage(page);
    Application::webEngineStarted();
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (frameLoadDelegate_ == nullptr) {
            return;
        }
        if (ok) {
            frameLoadDelegate_->webViewDidFinishLoadForFrame(this, mainFrame());
        } else {
            frameLoadDelegate_->webViewDidFailLoadForFrame(this, mainFrame());
        }
    });
}

WebView::~WebView() {
    // The page outlives this part of the view for a moment; it must not call back
    // into it, nor into delegates that may be going away with it.
    page()->disconnect(this);
    policyDelegate_ = nullptr;
    frameLoadDelegate_ = nullptr;
}

bool WebView::decidePolicy(const QUrl& url, int qtNavigationType, bool isMainFrame,
                           bool newWindow) {
    if (isMainFrame && !newWindow && url == approvedNewWindowUrl_) {
        // The policy already let this one through when the page asked for a window.
        approvedNewWindowUrl_.clear();
        return true;
    }
    if (policyDelegate_ == nullptr) {
        return true;
    }
    const auto type = static_cast<QWebEnginePage::NavigationType>(qtNavigationType);
    WebNavigationAction action{navigationTypeOf(type), url};
    WebPolicyDecisionListener listener;
    ++deciding_;
    policyDelegate_->webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        this, action, URLRequest(url), WebFrame(this, isMainFrame && !newWindow), listener);
    --deciding_;
    return listener.allows();
}

void WebView::handleNewWindow(const QUrl& url, int qtNavigationType) {
    if (decidePolicy(url, qtNavigationType, false, true)) {
        approvedNewWindowUrl_ = url;
        QMetaObject::invokeMethod(
            this, [this, url] { load(url); }, Qt::QueuedConnection);
    }
}

void WebView::loadInMainFrame(const QUrl& url) {
    if (deciding_ > 0) {
        // The engine is in the middle of a navigation decision; a load started now
        // would race the navigation being decided.
        QMetaObject::invokeMethod(
            this, [this, url] { load(url); }, Qt::QueuedConnection);
    } else {
        load(url);
    }
}

}  // namespace ondrel::platform
