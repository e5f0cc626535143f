/*
 * Drives the login window and the login view with a real web view against the fake provider's
 * pages. Each test waits for the provider's page, clicks one of its links by id and watches what
 * follows. Both controllers catch the redirect and hand a valid code to their Authenticator; the
 * window then closes, while the view loads the login page again. Page loads, clicks and token
 * requests are asynchronous, so the tests wait on visible effects and on the requests the provider
 * recorded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <memory>

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/gui/WindowLevel.h"
#include "service/Constants.h"
#include "signin/LoginViewController.h"
#include "signin/LoginWindowController.h"
#include "support/FakeSecretStore.h"
#include "support/gui/WaitFor.h"
#include "support/signin/FakeOAuthProvider.h"
#include "support/signin/QStringPrinter.h"

namespace ondrel {
namespace {

// A resource folder with the build's interface files and a client file that points
// at the loopback provider.
class LoginViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources.isValid());
        // Asked for before ONDREL_RESOURCE_DIR is set below, since the link has to lead to the
        // build's own interface files and not back into the test's folder.
        const QString builtResources = platform::Bundle::main().resourceDirectory();
        ASSERT_TRUE(QFile::link(builtResources + "/ui", resources.filePath("ui")));
        QFile client(resources.filePath("google_oauth2.json"));
        ASSERT_TRUE(client.open(QIODevice::WriteOnly));
        client.write(QStringLiteral(R"({"installed": {
            "client_id": "ondrel-test.apps", "client_secret": "s3cret-of-client",
            "auth_uri": "%1", "token_uri": "%2",
            "redirect_uris": ["urn:ietf:wg:oauth:2.0:oob", "http://localhost"]}})")
                         .arg(provider.authUrl(), provider.tokenUrl())
                         .toUtf8());
        // Closed explicitly so that the buffered content is on disk before a controller reads the
        // file.
        client.close();
        qputenv("ONDREL_RESOURCE_DIR", resources.path().toUtf8());
        platform::UserDefaults::setStandard(
            std::make_shared<platform::UserDefaults>(resources.filePath("ondrel.ini")));
        // One good token reply is ready for every test, so a code handed on by mistake would lead
        // to a request and a sign-in.
        provider.tokenReplies.push_back(
            {200,
             R"({"access_token":"ya29.access","expires_in":3599,"refresh_token":"1//refresh"})"});
    }
    void TearDown() override {
        platform::UserDefaults::setStandard(nullptr);
        qunsetenv("ONDREL_RESOURCE_DIR");
    }

    // Waits until `view` shows the provider's page at `path` and has finished loading.
    bool showsPage(platform::WebView* view, const QString& path) {
        return test::waitFor([&] {
            return view->url().path() == path && view->url().host() == "127.0.0.1" &&
                   !view->page()->isLoading();
        });
    }
    // The script runs in the page's own process and this returns at once, so callers must wait for
    // an effect of the click.
    void click(platform::WebView* view, const char* id) {
        view->page()->runJavaScript(QString("document.getElementById('%1').click()").arg(id));
    }
    bool tokenRequested() { return !provider.requestsTo("/token").empty(); }
    void screenshot(QWidget* window, const QString& name) {
        // The condition never holds, so this simply keeps events running for the whole limit of
        // 500.
        test::waitFor([] { return false; }, 500);  // let the compositor put the page up
        const QString dir = QStringLiteral(ONDREL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // Checks only that the image could be saved; what it shows is not compared with anything.
        EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(dir + "/" + name));
    }

    test::FakeOAuthProvider provider;
    test::FakeSecretStoreScope secrets;
    QTemporaryDir resources;
};

TEST_F(LoginViewsTest, WindowHandsTheCaughtCodeOnAndClosesAtOnce) {
    LoginWindowController controller;
    controller.showWindow();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(controller.loginWebView, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform::windowLevel(*window), platform::WindowLevel::floating);

    // Read before the click, because handing on the code makes the authenticator start a page with
    // a new state.
    const QString pageState = controller.authenticator().state();
    ASSERT_TRUE(showsPage(controller.loginWebView, "/auth"));
    ASSERT_EQ(provider.requestsTo("/auth").size(), 1u);
    EXPECT_EQ(provider.requestsTo("/auth")[0].query.queryItemValue("state"), pageState);
    screenshot(window, "LoginWindowController.png");

    click(controller.loginWebView, "allow");
    // The window's closing is awaited before the token request: it does not depend on the
    // provider's answer.
    ASSERT_TRUE(test::waitFor([&] { return !window->isVisible(); }));
    ASSERT_TRUE(test::waitFor([&] { return tokenRequested(); }));
    EXPECT_EQ(provider.requestsTo("/token")[0].query.queryItemValue("code", QUrl::FullyDecoded),
              provider.code);
    // The token request being seen does not mean its reply has been handled, so the flag is
    // awaited too. The access token is then read without another wait and must be in the store by
    // the time the flag is set.
    ASSERT_TRUE(test::waitFor(
        [&] { return platform::UserDefaults::standard().boolForKey(Constants::loggedInKey); }));
    EXPECT_EQ(secrets->contents().value(Constants::authTokenKey), "ya29.access");
}

TEST_F(LoginViewsTest, WindowClosesButHandsNothingOnForARefusalOrAForeignState) {
    struct Case {
        const char* name;
        const char* link;
        const char* forgedState;
    };
    const Case cases[] = {
        {"user refused", "deny", ""},
        {"foreign state", "allow", "state-of-another-page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider.forgedState = c.forgedState;
        // Each case needs a window of its own, as the one before has been closed.
        LoginWindowController controller;
        controller.showWindow();
        ASSERT_NE(controller.loginWebView, nullptr);
        ASSERT_TRUE(showsPage(controller.loginWebView, "/auth"));
        const QString stateBefore = controller.authenticator().state();

        click(controller.loginWebView, c.link);
        ASSERT_TRUE(test::waitFor([&] { return !controller.window()->isVisible(); }));
        // requestToken starts a fresh page; an unchanged state shows it was not called.
        EXPECT_EQ(controller.authenticator().state(), stateBefore);
        EXPECT_FALSE(tokenRequested());
    }
}

TEST_F(LoginViewsTest, WindowLetsOtherNavigationsProceed) {
    LoginWindowController controller;
    controller.showWindow();
    ASSERT_NE(controller.loginWebView, nullptr);
    ASSERT_TRUE(showsPage(controller.loginWebView, "/auth"));
    click(controller.loginWebView, "other");
    ASSERT_TRUE(showsPage(controller.loginWebView, "/other"));
    // Only the redirect closes the window; following an ordinary link on the provider's page must
    // leave it open.
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_FALSE(tokenRequested());
}

// Adds a LoginViewController whose view is shown in a plain host window. When SetUp is done the
// first login page has finished loading, so each test starts with one request to /auth.
class LoginViewTest : public LoginViewsTest {
protected:
    void SetUp() override {
        // The base fixture goes first, as it writes the client file and sets the resource folder
        // the controller depends on.
        LoginViewsTest::SetUp();
        // Made once the client file is in place: it is read at construction.
        controllerHolder = std::make_unique<LoginViewController>();
        // The popover hosts the view as its content; a plain window stands in.
        QWidget* view = controller().view();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(controller().webView2, nullptr);
        host.resize(view->size());
        // Giving a widget a new parent hides it, so the view has to be shown again explicitly.
        view->setParent(&host);
        view->show();
        host.show();
        ASSERT_TRUE(showsPage(controller().webView2, "/auth"));
    }

    LoginViewController& controller() { return *controllerHolder; }

    // Declared first, destroyed last: it owns the view, whose delegate is the controller.
    QWidget host;
    std::unique_ptr<LoginViewController> controllerHolder;
};

TEST_F(LoginViewTest, ViewHandsTheCaughtCodeOnAndShowsAFreshPage) {
    const QString firstState = controller().authenticator().state();
    EXPECT_EQ(provider.requestsTo("/auth")[0].query.queryItemValue("state"), firstState);
    screenshot(&host, "LoginView.png");

    click(controller().webView2, "allow");
    // The view is already at /auth, so only the second request proves that the page was loaded
    // again; without this wait showsPage could accept the old page.
    ASSERT_TRUE(test::waitFor([&] { return provider.requestsTo("/auth").size() == 2; }));
    ASSERT_TRUE(showsPage(controller().webView2, "/auth"));
    ASSERT_TRUE(test::waitFor([&] { return tokenRequested(); }));
    EXPECT_EQ(provider.requestsTo("/token")[0].query.queryItemValue("code", QUrl::FullyDecoded),
              provider.code);
    // The page shown now is a new one, with a state of its own.
    const QString secondState = provider.requestsTo("/auth")[1].query.queryItemValue("state");
    // The page on screen and the authenticator must agree on the state, or the next redirect would
    // be refused.
    EXPECT_EQ(secondState, controller().authenticator().state());
    EXPECT_NE(secondState, firstState);
}

TEST_F(LoginViewTest, ViewHandsNothingOnForARefusalOrAForeignStateAndShowsThePageAgain) {
    struct Case {
        const char* name;
        const char* link;
        const char* forgedState;
    };
    const Case cases[] = {
        {"user refused", "deny", ""},
        {"foreign state", "allow", "state-of-another-page"},
    };
    // Starts at 1 for the page SetUp loaded. The controller is shared by both cases, so the count
    // goes on to 2 and then 3.
    std::size_t pages = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider.forgedState = c.forgedState;
        const QString stateBefore = controller().authenticator().state();
        click(controller().webView2, c.link);
        ++pages;
        ASSERT_TRUE(test::waitFor([&] { return provider.requestsTo("/auth").size() == pages; }));
        ASSERT_TRUE(showsPage(controller().webView2, "/auth"));
        // Here the same page is loaded again with its old state; only handing on a code starts a
        // new one.
        EXPECT_EQ(controller().authenticator().state(), stateBefore);
        EXPECT_FALSE(tokenRequested());
    }
}

TEST_F(LoginViewTest, ViewLetsOtherNavigationsProceed) {
    click(controller().webView2, "other");
    ASSERT_TRUE(showsPage(controller().webView2, "/other"));
    EXPECT_FALSE(tokenRequested());
    // Still the single request from SetUp: an ordinary navigation must not bring the login page
    // back.
    EXPECT_EQ(provider.requestsTo("/auth").size(), 1u);
}

// Uses no fixture, because the fixture would supply the very files that have to be absent. With
// neither interface nor client file the controllers have no window and no view, and showing,
// closing and loading must still return normally.
TEST(LoginViewsWithoutResources, MissingInterfaceAndClientFilesAreSurvived) {
    QTemporaryDir empty;
    qputenv("ONDREL_RESOURCE_DIR", empty.path().toUtf8());
    LoginWindowController window;
    window.showWindow();
    EXPECT_EQ(window.window(), nullptr);
    window.close();
    LoginViewController view;
    EXPECT_EQ(view.view(), nullptr);
    view.loadLoginUrl();
    qunsetenv("ONDREL_RESOURCE_DIR");
}

}  // namespace
}  // namespace ondrel
