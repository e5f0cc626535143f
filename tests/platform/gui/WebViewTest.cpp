/*
 * Loads small local pages in a web view and checks that navigations are put to the policy delegate
 * and that its answer is obeyed. RecordingPolicy notes each request, then lets the current test's
 * answer function decide, or allows it when none is set. Page loads and scripts finish later, so
 * the tests first wait for a decision or an address and then ask the page where it is. The last
 * test covers the environment that programs started from here would inherit.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <vector>

#include "platform/gui/WebPolicyDelegate.h"
#include "platform/gui/WebView.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

// Holds copies of what a decision was about, so the tests can look at it after the delegate call
// and its reference arguments are gone.
struct Decision {
    WebNavigationType type;
    QUrl url;
    bool isMainFrame;
};

class RecordingPolicy final : public WebPolicyDelegate {
public:
    void webViewDecidePolicyForNavigationActionRequestFrameDecisionListener(
        WebView* webView, const WebNavigationAction& action, const URLRequest& request,
        const WebFrame& frame, WebPolicyDecisionListener& listener) override {
        EXPECT_EQ(action.originalURL, request.url());
        // Recorded before the answer is given, so a refused navigation is noted too.
        decisions.push_back({action.navigationType, request.url(), frame.isMainFrame()});
        if (answer) {
            // The answer gets a reference into the vector, good only until another decision is
            // recorded; it should not be kept.
            answer(webView, decisions.back(), listener);
        } else {
            listener.use();
        }
    }

    bool saw(const QString& file, WebNavigationType type) const { return count(file, type) > 0; }
    int count(const QString& file, WebNavigationType type) const {
        int n = 0;
        for (const auto& d : decisions) {
            // The condition covers both comparisons, so a decision adds 1 only when file name and
            // type match. A link click on second.html does not count towards second.html with type
            // other.
            n += d.url.fileName() == file && d.type == type ? 1 : 0;
        }
        return n;
    }

    std::vector<Decision> decisions;
    std::function<void(WebView*, const Decision&, WebPolicyDecisionListener&)> answer;
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The index offers one case of each kind: an ordinary link, a link for a new window, and
        // an inner frame that navigates without a click.
        write("index.html",
              "<html><body><a id='link' href='second.html'>second</a>"
              "<a id='blank' href='third.html' target='_blank'>third</a>"
              "<iframe src='frame.html'></iframe></body></html>");
        write("frame.html", "<html><body>frame</body></html>");
        write("second.html", "<html><body>second</body></html>");
        write("third.html", "<html><body>third</body></html>");
        view.resize(400, 300);
        view.show();
        // Set before anything is loaded, so the index page itself is the first decision recorded.
        view.setPolicyDelegate(&policy);
    }

    void write(const QString& name, const QByteArray& html) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    void loadIndex() {
        view.mainFrame().loadRequest(URLRequest(url("index.html")));
        // Waiting for the inner frame's decision shows that the load is under way. Checking
        // isLoading() alone could succeed before it had begun.
        ASSERT_TRUE(
            test::waitFor([&] { return policy.saw("frame.html", WebNavigationType::other); }));
        ASSERT_TRUE(test::waitFor([&] { return !view.page()->isLoading(); }));
    }
    void click(const char* id) {
        // Clicks from within the page, so no mouse position is needed; the tests expect the
        // navigation to be reported as linkClicked all the same.
        view.page()->runJavaScript(QString("document.getElementById('%1').click()").arg(id));
    }
    // A round trip through the renderer, after which an ignored navigation would
    // have shown itself.
    QUrl settledUrl() {
        QString href;
        view.page()->runJavaScript("location.href",
                                   [&](const QVariant& v) { href = v.toString(); });
        // The script's result arrives through the callback, which writes to the local href, so the
        // function stays here until it is filled.
        EXPECT_TRUE(test::waitFor([&] { return !href.isEmpty(); }));
        return QUrl(href);
    }

    QTemporaryDir dir;
    WebView view;
    RecordingPolicy policy;
};

TEST_F(WebViewTest, EveryFrameIsAskedAndKnowsWhetherItIsTheMainFrame) {
    loadIndex();
    ASSERT_GE(policy.decisions.size(), 2u);
    EXPECT_EQ(policy.decisions[0].url, url("index.html"));
    EXPECT_TRUE(policy.decisions[0].isMainFrame);
    for (const auto& d : policy.decisions) {
        // The index page alone must be reported as the main frame; frame.html has to come through
        // as false.
        EXPECT_EQ(d.isMainFrame, d.url.fileName() == "index.html")
            << d.url.toString().toStdString();
    }
    EXPECT_EQ(settledUrl(), url("index.html"));
}

TEST_F(WebViewTest, AnIgnoredLinkClickLeavesThePageInPlace) {
    loadIndex();
    // Installed after loadIndex(), so the page and its inner frame are already in and the refusal
    // meets just the click.
    policy.answer = [](WebView*, const Decision& d, WebPolicyDecisionListener& listener) {
        if (d.type == WebNavigationType::linkClicked) {
            listener.ignore();
        } else {
            listener.use();
        }
    };
    click("link");
    // Without this wait the address check could run before the click had reached the policy, and
    // would pass without proving anything.
    ASSERT_TRUE(
        test::waitFor([&] { return policy.saw("second.html", WebNavigationType::linkClicked); }));
    EXPECT_EQ(settledUrl(), url("index.html"));
}

TEST_F(WebViewTest, ALinkForANewWindowMeetsThePolicyAndOpensInPlaceOnce) {
    loadIndex();
    click("blank");
    ASSERT_TRUE(test::waitFor(
        [&] { return view.url() == url("third.html") && !view.page()->isLoading(); }));
    // A new-window request that is then opened in this view could be put to the policy twice, once
    // for the window and once for the load. It must be asked a single time.
    int asked = 0;
    for (const auto& d : policy.decisions) {
        if (d.url.fileName() == "third.html") {
            ++asked;
            EXPECT_EQ(d.type, WebNavigationType::linkClicked);
            // The request is for a new window, so it does not count as the main frame, even though
            // the page ends up in this view.
            EXPECT_FALSE(d.isMainFrame);
        }
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(WebViewTest, ANewWindowThePolicyIgnoresOpensNowhere) {
    loadIndex();
    policy.answer = [](WebView*, const Decision& d, WebPolicyDecisionListener& listener) {
        if (d.url.fileName() == "third.html") {
            listener.ignore();
        } else {
            listener.use();
        }
    };
    click("blank");
    ASSERT_TRUE(
        test::waitFor([&] { return policy.saw("third.html", WebNavigationType::linkClicked); }));
    EXPECT_EQ(settledUrl(), url("index.html"));
}

TEST_F(WebViewTest, ALoadAskedForDuringADecisionRunsAfterIt) {
    loadIndex();
    policy.answer = [this](WebView* webView, const Decision& d,
                           WebPolicyDecisionListener& listener) {
        if (d.url.fileName() == "second.html") {
            // Asks for another load while second.html is still being decided, then allows
            // second.html as well. The later request must win. Its own decision is for third.html,
            // so the condition does not hold again and the load is not repeated.
            webView->mainFrame().loadRequest(URLRequest(url("third.html")));
        }
        listener.use();
    };
    click("link");
    ASSERT_TRUE(test::waitFor(
        [&] { return view.url() == url("third.html") && !view.page()->isLoading(); }));
    EXPECT_EQ(settledUrl(), url("third.html"));
}

TEST_F(WebViewTest, WithoutAPolicyDelegateEverythingGoesAhead) {
    view.setPolicyDelegate(nullptr);
    view.mainFrame().loadRequest(URLRequest(url("index.html")));
    ASSERT_TRUE(test::waitFor(
        [&] { return view.url() == url("index.html") && !view.page()->isLoading(); }));
    click("link");
    ASSERT_TRUE(test::waitFor([&] { return view.url() == url("second.html"); }));
    // The policy object still exists, so an empty list shows that the view stopped asking it.
    EXPECT_TRUE(policy.decisions.empty());
}

// The rendering switches the application sets for its own web engine are gone from
// the environment once a page exists, so a browser opened for a link does not
// inherit them: what a program started from here sees is what this one was given.
TEST_F(WebViewTest, TheEngineSwitchesDoNotReachTheProgramsWeStart) {
    view.mainFrame().loadRequest(URLRequest(url("index.html")));
    ASSERT_TRUE(test::waitFor([&] { return !view.page()->isLoading(); }));
    // On Linux this file holds the environment the process was started with, separated by NUL
    // bytes, and so gives the values from before the application set its own.
    QFile initial("/proc/self/environ");
    ASSERT_TRUE(initial.open(QIODevice::ReadOnly));
    const QList<QByteArray> given = initial.readAll().split('\0');
    for (const QByteArray name : {"QTWEBENGINE_CHROMIUM_FLAGS", "QT_XCB_GL_INTEGRATION"}) {
        std::optional<QByteArray> before;
        for (const QByteArray& entry : given) {
            // Including the "=" keeps a longer variable name with the same beginning from
            // matching. An entry "NAME=abc" then yields "abc", the part after the sign.
            if (entry.startsWith(name + "=")) {
                before = entry.mid(name.size() + 1);
            }
        }
        // The optional keeps an unset variable apart from one set to nothing, which qgetenv()
        // alone would make look equal.
        const std::optional<QByteArray> now =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        // Compared with the starting value instead of expecting the variable to be unset, because
        // whoever runs the tests may have set it.
        EXPECT_EQ(now, before) << name.constData();
    }
}

}  // namespace
}  // namespace ondrel::platform
