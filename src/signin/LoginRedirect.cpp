/*
 * Checks the two addresses of a sign-in, the page to open and the redirect that ends it, and takes
 * the code out of the latter. It keeps no state: the caller passes the expected one in.
 */
#include "signin/LoginRedirect.h"

#include <QUrlQuery>

#include "OndrelSettings.h"
#include "platform/Log.h"

namespace ondrel {

QString LoginRedirect::loopbackRedirectPrefix() {
    return QString::fromUtf8(settings::kLoopbackRedirectPrefix);
}

std::optional<QUrl> LoginRedirect::authorizationPage(const QString& loginUrl) {
    const QUrl url(loginUrl, QUrl::StrictMode);
    // Both tests are needed: a text without a scheme, such as "auth?x=1", is valid but relative.
    if (!url.isValid() || url.isRelative()) {
        platform::log(
            "The authorization page's address is not a valid URL; is the OAuth client file in "
            "place?");
        return std::nullopt;
    }
    return url;
}

bool LoginRedirect::isLoopbackRedirect(const QUrl& url) {
    return !url.isEmpty() &&
           url.toString(QUrl::FullyEncoded).startsWith(loopbackRedirectPrefix(), Qt::CaseSensitive);
}

std::optional<QString> LoginRedirect::authorizationCode(const QUrl& redirect,
                                                        const QString& expectedState) {
    const QUrlQuery query(redirect);
    // Looked at before the state, so a refusal is logged as one whatever state it carries.
    if (query.hasQueryItem("error")) {
        platform::log("Sign-in ended without a code: " +
                      query.queryItemValue("error", QUrl::FullyDecoded).toStdString());
        return std::nullopt;
    }
    const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
    // A missing state reads as empty, so without the first test it would match a page that was
    // never loaded.
    if (expectedState.isEmpty() || state != expectedState) {
        platform::log(
            "Sign-in redirect ignored: it does not carry the state of the page it came from");
        return std::nullopt;
    }
    const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
    if (code.isEmpty()) {
        platform::log("Sign-in redirect ignored: it carries no code");
        return std::nullopt;
    }
    return code;
}

}  // namespace ondrel
