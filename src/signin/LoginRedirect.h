#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace ondrel {

// The redirect that ends a sign-in on the provider's page: the provider sends the
// browser to our loopback address with the authorization code and the page's state
// in the query. No code is ever written to the log.
class LoginRedirect {
public:
    LoginRedirect() = delete;

    // The start of every address that counts as the redirect (a build setting).
    static QString loopbackRedirectPrefix();

    // The authorization page to load, or nothing (with one log line) when the text
    // is not an absolute URL, as when the client file is missing.
    static std::optional<QUrl> authorizationPage(const QString& loginUrl);

    // Whether a navigation to `url` is the redirect: its address begins with the
    // prefix, compared as plain, case-sensitive text.
    static bool isLoopbackRedirect(const QUrl& url);

    // The redirect's "code" parameter, percent-decoded, when the redirect carries
    // the state the page was opened with. Nothing, with one log line, when it carries
    // an "error" (the user refused), a foreign or no state, or no code.
    static std::optional<QString> authorizationCode(const QUrl& redirect,
                                                    const QString& expectedState);
};

}  // namespace ondrel
