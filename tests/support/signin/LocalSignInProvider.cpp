/*
 * Plays the provider's side of an authorization code sign-in with PKCE, keeping its state in
 * memory only. Each socket is read until a whole request has arrived, gets one response and is
 * closed. Approval creates a code and files the client's challenge under it; the token endpoint
 * later takes that code out, checks the verifier against the challenge and issues an access and a
 * refresh token. Later refreshes are checked against the set of refresh tokens issued so far.
 * Nothing is served until listen() succeeds.
 */
#include "support/signin/LocalSignInProvider.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <optional>

#include "support/HttpRequest.h"
#include "support/HttpResponse.h"

namespace ondrel::test {

namespace {

// Header and body together stay small here; anything larger is not ours.
constexpr qsizetype kMaxRequest = 64 * 1024;

// The result holds only letters, digits, "-" and "_", so it can go into JSON without escaping. The
// length follows from the byte count: 24 bytes give 32 characters, 32 bytes give 43.
QString randomToken(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The S256 transform of PKCE: SHA-256 of the verifier, then base64url. The padding must be left
// off because the result is compared as text with the client's challenge; the 32-byte digest gives
// 43 characters.
QString challengeOf(const QString& verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Only a redirect back to this machine: the page must not send a browser anywhere
// else with a code.
bool isLoopback(const QUrl& url) {
    // Any port and path will do, but https is refused, and so is a missing redirect_uri, whose
    // scheme is empty. QUrl::host() returns an IPv6 address without its brackets, hence the plain
    // "::1".
    return url.scheme() == "http" &&
           (url.host() == "localhost" || url.host() == "127.0.0.1" || url.host() == "::1");
}

// The browser undoes this escaping when it reads an href: "a=1&b=2" is written as "a=1&amp;b=2"
// and followed as "a=1&b=2".
QByteArray html(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

QByteArray json(int status, const QByteArray& body) {
    return httpResponse(status, "application/json", body);
}

QByteArray page(const QUrlQuery& query) {
    // The page's query goes on to /approve and /deny as it came.
    const QByteArray carried = html(query.toString(QUrl::FullyEncoded));
    return "<!DOCTYPE html><html><head><meta charset='utf-8'>"
           "<meta name='viewport' content='width=device-width'>"
           "<title>Local test sign-in</title><style>"
           "body{font-family:sans-serif;margin:0;background:#f3f4f6;color:#1f2937}"
           "main{max-width:340px;margin:48px auto;padding:28px;background:#fff;"
           "border-radius:12px;box-shadow:0 1px 4px rgba(0,0,0,.12)}"
           "h1{font-size:20px;margin:0 0 12px}p{line-height:1.45;font-size:14px}"
           "a.button{display:block;text-align:center;padding:10px;border-radius:8px;"
           "text-decoration:none;font-weight:bold;margin-top:12px}"
           "#allow{background:#2563eb;color:#fff}#deny{color:#374151;border:1px solid #d1d5db}"
           "</style></head><body><main>"
           "<h1>Local test sign-in</h1>"
           "<p>This page is served by Ondrel's local test provider on this machine. "
           "No account is involved and nothing leaves the computer.</p>"
           "<p>Signing in gives Ondrel test tokens that only the local test service "
           "accepts.</p>"
           "<a class='button' id='allow' href='/approve?" +
           carried +
           "'>Sign in</a>"
           "<a class='button' id='deny' href='/deny?" +
           carried + "'>Cancel</a></main></body></html>";
}

}  // namespace

// The reporter is called without a check, so it must hold a callable; an empty std::function would
// throw on the first reported request.
LocalSignInProvider::LocalSignInProvider(Reporter reporter) : reporter_(std::move(reporter)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            serve(socket);
        }
    });
}

bool LocalSignInProvider::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void LocalSignInProvider::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Checked before parsing, so a request that never completes cannot make the buffer grow
        // without end. Exactly 65536 bytes still pass.
        if (buffer->size() > kMaxRequest) {
            socket->write(httpResponse(400, "text/plain", "request too large"));
            socket->disconnectFromHost();
            return;
        }
        const std::optional<HttpRequest> request = HttpRequest::take(*buffer);
        if (!request) {
            return;
        }
        socket->write(answer(*request));
        socket->disconnectFromHost();
    });
}

QByteArray LocalSignInProvider::answer(const HttpRequest& request) {
    const QString path = request.path();
    const QUrlQuery query = request.parameters();
    // This must come before the GET check below, which turns away every other POST. A GET of
    // /token passes that check but matches no page and ends in the final 404.
    if (request.method == "POST" && path == "/token") {
        return tokenReply(query);
    }
    if (request.method != "GET") {
        return httpResponse(404, "text/plain", "not found");
    }
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
    if (path == "/auth" || path == "/approve" || path == "/deny") {
        // Refusing here, ahead of the three branches, means no code is created or stored for a
        // redirect that leaves the machine.
        if (!isLoopback(redirect)) {
            reporter_("refused a sign-in page without a loopback redirect_uri");
            return httpResponse(400, "text/plain", "redirect_uri must be a loopback address");
        }
    }
    const QByteArray stateParam = QUrl::toPercentEncoding(state);
    if (path == "/auth") {
        reporter_("sign-in page shown");
        return httpResponse(200, "text/html; charset=utf-8", page(query));
    }
    if (path == "/approve") {
        const QString code = randomToken(24);
        // The challenge is kept until the code is redeemed. If the page's query had none, an empty
        // string is stored and no verifier can match it, since challengeOf() gives 43 characters
        // for any input.
        challengeOfCode_.insert(code, query.queryItemValue("code_challenge", QUrl::FullyDecoded));
        reporter_("sign-in approved; redirecting with a code");
        // The "?" is appended as it stands, so this relies on a redirect_uri without a query.
        return httpResponse(302, "text/plain", {},
                            redirect.toString(QUrl::FullyEncoded).toUtf8() +
                                "?code=" + QUrl::toPercentEncoding(code) + "&state=" + stateParam);
    }
    if (path == "/deny") {
        reporter_("sign-in cancelled");
        return httpResponse(302, "text/plain", {},
                            redirect.toString(QUrl::FullyEncoded).toUtf8() +
                                "?error=access_denied&state=" + stateParam);
    }
    return httpResponse(404, "text/plain", "not found");
}

QByteArray LocalSignInProvider::tokenReply(const QUrlQuery& form) {
    const QString grant = form.queryItemValue("grant_type", QUrl::FullyDecoded);
    if (grant == "authorization_code") {
        const QString code = form.queryItemValue("code", QUrl::FullyDecoded);
        const auto found = challengeOfCode_.find(code);
        if (found == challengeOfCode_.end()) {
            reporter_("token request refused: unknown or used code");
            return json(400, R"({"error":"invalid_grant"})");
        }
        const QString challenge = found.value();
        // The challenge is copied first because erasing invalidates the iterator. Erasing before
        // the verifier check makes the code single-use even when the check fails: a second try
        // with the right verifier gets invalid_grant.
        challengeOfCode_.erase(found);
        if (challengeOf(form.queryItemValue("code_verifier", QUrl::FullyDecoded)) != challenge) {
            reporter_("token request refused: the code verifier does not match");
            return json(400, R"({"error":"invalid_grant","error_description":"PKCE"})");
        }
    } else if (grant == "refresh_token") {
        // The token stays in the set, so one refresh token can be used again and again while this
        // object lives.
        if (!refreshTokens_.contains(form.queryItemValue("refresh_token", QUrl::FullyDecoded))) {
            reporter_("token refresh refused: unknown refresh token");
            return json(400, R"({"error":"invalid_grant"})");
        }
    } else {
        reporter_("token request refused: unsupported grant type");
        return json(400, R"({"error":"unsupported_grant_type"})");
    }
    const QString access = randomToken(32);
    QByteArray body =
        R"({"access_token":")" + access.toLatin1() + R"(","token_type":"Bearer","expires_in":3600)";
    // Only a code exchange brings a refresh token; after a refresh the client goes on using the
    // one it has. The JSON object is still open here and is closed after this block.
    if (grant == "authorization_code") {
        const QString refresh = randomToken(32);
        refreshTokens_.insert(refresh);
        body += R"(,"refresh_token":")" + refresh.toLatin1() + '"';
    }
    body += '}';
    reporter_(grant == "authorization_code" ? "tokens issued for a code"
                                            : "access token issued for a refresh");
    return json(200, body);
}

}  // namespace ondrel::test
