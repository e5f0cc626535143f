#include "signin/Authenticator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QUrl>
#include <optional>
#include <string>
#include <utility>

#include "OndrelSettings.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "service/Constants.h"
#include "signin/LoginRedirect.h"

namespace ondrel {

namespace {

using platform::HttpClient;
using platform::Json;

QString textMember(const Json& object, const char* name) {
    return object.member(QString::fromLatin1(name)).text().value_or(QString());
}

// Random bytes from the system's generator, in the URL-safe base64 alphabet that
// RFC 7636 asks of a code verifier (and that suits a state as well).
QString randomToken(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallengeOf(const QString& verifier) {
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString queryPair(const char* name, const QString& value) {
    return QString::fromLatin1(name) + '=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

enum class Grant { authorizationCode, refreshToken };

// What a token reply holds once it has passed every check. The tokens are held
// only until they reach the secret store.
struct TokenReply {
    QString accessToken;
    QString refreshToken;
    std::optional<qint64> expiresIn;
};

const char* requestName(Grant grant) {
    return grant == Grant::authorizationCode ? "Code exchange" : "Token refresh";
}

// The reply as a token reply, or nothing after one log line that names what was
// wrong. The log carries the provider's error texts, never a token.
std::optional<TokenReply> readTokenReply(Grant grant, const HttpClient::Response& reply) {
    const std::string request = requestName(grant);
    if (reply.failed()) {
        platform::log(request + " failed: " + reply.transportError.toStdString());
        return std::nullopt;
    }
    const Json body = Json::parse(reply.body).value_or(Json());
    const bool success = reply.statusCode >= 200 && reply.statusCode < 300;
    if (!success) {
        std::string line =
            request + " refused with HTTP status " + std::to_string(reply.statusCode);
        const QString error = textMember(body, "error");
        const QString description = textMember(body, "error_description");
        if (!error.isEmpty()) {
            line += ": " + error.toStdString();
        }
        if (!description.isEmpty()) {
            line += " (" + description.toStdString() + ")";
        }
        platform::log(line);
        return std::nullopt;
    }
    if (!body.exists()) {
        platform::log(request + " failed: the reply is not JSON");
        return std::nullopt;
    }
    TokenReply token;
    token.accessToken = textMember(body, "access_token");
    if (token.accessToken.isEmpty()) {
        platform::log(request + " failed: the reply carries no access token");
        return std::nullopt;
    }
    token.refreshToken = textMember(body, "refresh_token");
    token.expiresIn = body.member("expires_in").integer();
    return token;
}

// Stores what the reply brought; false, after one log line, when a token of it
// could not be kept.
bool storeTokens(Grant grant, const TokenReply& token) {
    const auto secrets = platform::SecretStore::current();
    if (!secrets->set(Constants::authTokenKey, token.accessToken)) {
        platform::log(std::string(requestName(grant)) + ": the access token could not be stored");
        return false;
    }
    // A sign-in without its refresh token would end at the first expiry, so it
    // fails as a whole, and its access token does not stay behind either.
    if (grant == Grant::authorizationCode && !token.refreshToken.isEmpty() &&
        !secrets->set(Constants::refreshTokenKey, token.refreshToken)) {
        secrets->remove(Constants::authTokenKey);
        platform::log(std::string(requestName(grant)) + ": the refresh token could not be stored");
        return false;
    }
    // The expiry goes last: without the token it would describe nothing.
    if (token.expiresIn) {
        platform::UserDefaults::standard().setDate(
            Constants::expiresInKey, platform::Clock::current()->now().addSecs(*token.expiresIn));
    }
    return true;
}

QString describeExpiry() {
    const auto expiry = platform::UserDefaults::standard().dateForKey(Constants::expiresInKey);
    return expiry ? expiry->toString(Qt::ISODate) : QStringLiteral("none");
}

}  // namespace

Authenticator::Authenticator() : scope_(QString::fromUtf8(settings::kOAuthScope)) {
    readClientFile();
    beginAuthorization();
}

void Authenticator::readClientFile() {
    const QUrl location = platform::Bundle::main().urlForResource("google_oauth2", "json");
    if (location.isEmpty()) {
        platform::log("The OAuth client file google_oauth2.json is missing from " +
                      platform::Bundle::main().resourceDirectory().toStdString() +
                      "; sign-in cannot work");
        return;
    }
    QFile file(location.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log("The OAuth client file cannot be read: " + file.errorString().toStdString());
        return;
    }
    // The parser's message quotes the text around the fault, which may be the
    // client secret; the line says only what is wrong.
    const auto client = Json::parse(file.readAll());
    if (!client) {
        platform::log("The OAuth client file is not JSON; sign-in cannot work");
        return;
    }
    const Json installed = client->member("installed");
    authUrl_ = textMember(installed, "auth_uri");
    tokenUrl_ = textMember(installed, "token_uri");
    // The redirect must be one the sign-in views catch: the first registered address
    // on our loopback prefix.
    const Json uris = installed.member("redirect_uris");
    for (std::size_t i = 0; uris.element(i).exists(); ++i) {
        const QString uri = uris.element(i).text().value_or(QString());
        if (uri.startsWith(LoginRedirect::loopbackRedirectPrefix())) {
            redirectUrl_ = uri;
            break;
        }
    }
    if (redirectUrl_.isEmpty()) {
        platform::log("The OAuth client file registers no redirect address beginning with " +
                      LoginRedirect::loopbackRedirectPrefix().toStdString());
    }
    clientId_ = textMember(installed, "client_id");
    clientSecret_ = textMember(installed, "client_secret");
}

void Authenticator::beginAuthorization() {
    state_ = randomToken(16);
    codeVerifier_ = randomToken(32);
    const QStringList query = {
        queryPair("client_id", clientId_),
        queryPair("scope", scope_),
        queryPair("response_type", "code"),
        queryPair("redirect_uri", redirectUrl_),
        queryPair("state", state_),
        queryPair("code_challenge", codeChallengeOf(codeVerifier_)),
        queryPair("code_challenge_method", "S256"),
    };
    loginUrl_ = authUrl_ + (authUrl_.contains('?') ? '&' : '?') + query.join('&');
}

void Authenticator::requestToken(const QString& code) {
    if (tokenUrl_.isEmpty()) {
        platform::log("Code exchange failed: the OAuth client file names no token endpoint");
        return;
    }
    const QMap<QString, QString> fields = {
        {"code", code},
        {"client_id", clientId_},
        {"client_secret", clientSecret_},
        {"redirect_uri", redirectUrl_},
        {"grant_type", "authorization_code"},
        {"code_verifier", codeVerifier_},
    };
    // A verifier goes with one code only.
    beginAuthorization();
    // The handler holds nothing of this object: a sign-in window may be gone before
    // the provider answers.
    HttpClient::current()->postForm(QUrl(tokenUrl_), fields, [](const HttpClient::Response& reply) {
        const auto token = readTokenReply(Grant::authorizationCode, reply);
        if (!token || !storeTokens(Grant::authorizationCode, *token)) {
            return;
        }
        auto& defaults = platform::UserDefaults::standard();
        defaults.setBool(Constants::loggedInKey, true);
        defaults.synchronize();
        platform::log("Signed in; the access token expires at " + describeExpiry().toStdString());
    });
}

void Authenticator::refreshToken(std::function<void(bool)> completion) {
    const auto refreshToken = platform::SecretStore::current()->get(Constants::refreshTokenKey);
    if (!refreshToken || refreshToken->isEmpty()) {
        platform::log("No refresh token is stored; the user must sign in again");
        completion(false);
        return;
    }
    if (tokenUrl_.isEmpty()) {
        platform::log("Token refresh failed: the OAuth client file names no token endpoint");
        completion(false);
        return;
    }
    const QMap<QString, QString> fields = {
        {"refresh_token", *refreshToken},
        {"client_id", clientId_},
        {"client_secret", clientSecret_},
        {"grant_type", "refresh_token"},
    };
    HttpClient::current()->postForm(
        QUrl(tokenUrl_), fields,
        [completion = std::move(completion)](const HttpClient::Response& reply) {
            const auto token = readTokenReply(Grant::refreshToken, reply);
            completion(token && storeTokens(Grant::refreshToken, *token));
        });
}

void Authenticator::checkToken(std::function<void(bool)> completion) {
    auto& defaults = platform::UserDefaults::standard();
    const auto expiry = defaults.dateForKey(Constants::expiresInKey);
    const bool loggedIn = defaults.boolForKey(Constants::loggedInKey);
    const QDateTime now = platform::Clock::current()->now();
    platform::log("Exp Date : " + describeExpiry().toStdString());
    platform::log("Curr Date : " + now.toString(Qt::ISODate).toStdString());
    if (loggedIn && (!expiry || *expiry < now)) {
        refreshToken(std::move(completion));
        return;
    }
    completion(loggedIn);
}

void Authenticator::logout() {
    platform::UserDefaults::standard().setBool(Constants::loggedInKey, false);
}

}  // namespace ondrel
