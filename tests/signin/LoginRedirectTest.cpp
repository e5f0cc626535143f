/*
 * Checks the three decisions about addresses during a login: whether a navigation is the redirect,
 * which authorization code it yields for the state of the page shown, and whether a login URL can
 * be loaded at all. They are called as static functions with literal URLs, so no window, provider
 * or client file is needed.
 */
#include <gtest/gtest.h>

#include <optional>

#include "signin/LoginRedirect.h"
#include "support/signin/QStringPrinter.h"

namespace ondrel {
namespace {

// The build's prefix is http://localhost, as in the provider's client files for
// installed applications.
TEST(LoginRedirect, OnlyAddressesBeginningWithThePrefixAreTheRedirect) {
    // Fatal, because the cases below are written for this prefix and would mean nothing with
    // another one.
    ASSERT_EQ(LoginRedirect::loopbackRedirectPrefix(), "http://localhost");
    struct Case {
        const char* url;
        bool caught;
    };
    // A port or a path may follow the prefix. The same text inside another address's query does
    // not count, since the match is at the beginning.
    const Case cases[] = {
        {"http://localhost/?code=abc&state=s", true},
        {"http://localhost:8080/callback?code=abc", true},
        {"http://localhost", true},
        // A plain prefix test: the state, not the address, tells our redirect apart.
        {"http://localhostile.example/?code=abc", true},
        {"https://localhost/?code=abc", false},
        {"http://127.0.0.1/?code=abc", false},
        {"https://accounts.example/o/oauth2/auth?redirect_uri=http://localhost", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginRedirect::isLoopbackRedirect(QUrl(c.url)), c.caught) << c.url;
    }
}

TEST(LoginRedirect, HandsOnTheDecodedCodeOnlyWithThePagesState) {
    struct Case {
        const char* url;
        std::optional<QString> code;
    };
    // Escapes are decoded once: 4%2F0Ab%2Bx becomes 4/0Ab+x. An error parameter wins even beside a
    // code and the right state, and an empty code counts as none.
    const Case cases[] = {
        {"http://localhost/?code=4%2F0Ab%2Bx&state=S1", QString("4/0Ab+x")},
        {"http://localhost/?state=S1&code=abc&scope=email%20profile", QString("abc")},
        {"http://localhost/?code=abc&state=S1#fragment", QString("abc")},
        {"http://localhost/?code=abc&state=S2", std::nullopt},
        {"http://localhost/?code=abc", std::nullopt},
        {"http://localhost/?error=access_denied&state=S1", std::nullopt},
        {"http://localhost/?error=access_denied&code=abc&state=S1", std::nullopt},
        {"http://localhost/?code=&state=S1", std::nullopt},
        {"http://localhost/?state=S1", std::nullopt},
        {"http://localhost/", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginRedirect::authorizationCode(QUrl(c.url), "S1"), c.code) << c.url;
    }
}

// An empty expected state would equal an empty or absent one in the address, so it has to be
// refused before any comparison can succeed.
TEST(LoginRedirect, APageWithoutStateAcceptsNoRedirect) {
    EXPECT_EQ(LoginRedirect::authorizationCode(QUrl("http://localhost/?code=abc&state="), ""),
              std::nullopt);
    EXPECT_EQ(LoginRedirect::authorizationCode(QUrl("http://localhost/?code=abc"), ""),
              std::nullopt);
}

// Without a client file the login URL is only its query, which no view may load.
TEST(LoginRedirect, OnlyAnAbsoluteLoginUrlIsAPageToLoad) {
    EXPECT_EQ(LoginRedirect::authorizationPage("https://accounts.example/o/oauth2/auth?state=s"),
              QUrl("https://accounts.example/o/oauth2/auth?state=s"));
    EXPECT_EQ(LoginRedirect::authorizationPage("?client_id=&scope=x&state=s"), std::nullopt);
    EXPECT_EQ(LoginRedirect::authorizationPage(""), std::nullopt);
    // A space in the host and a broken percent escape make the address invalid, although it begins
    // with a scheme.
    EXPECT_EQ(LoginRedirect::authorizationPage("http://exa mple/%zz"), std::nullopt);
}

}  // namespace
}  // namespace ondrel
