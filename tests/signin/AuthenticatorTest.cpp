/*
 * Exercises Authenticator from the login URL through the code exchange, the refresh and the expiry
 * check to logout, against a fake provider. A test queues the token replies it wants, constructs
 * an Authenticator, which reads the client file at that moment, and then starts a call. Results
 * arrive asynchronously, so exchange() watches the log and refresh() waits for a completion while
 * the main loop runs. The outcome is then read from the requests the provider recorded, the secret
 * store, the user defaults and the log. Tables of cases cover the replies, the store refusals and
 * the expiry states.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include "platform/UserDefaults.h"
#include "service/Constants.h"
#include "signin/Authenticator.h"
#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"
#include "support/signin/FakeOAuthProvider.h"
#include "support/signin/QStringPrinter.h"

namespace ondrel {
namespace {

// The values differ from one another, so an assertion can tell which token ended up in the store,
// and TearDown can search for each one as plain text.
constexpr char kAccessToken[] = "ya29.a0-access-token";
constexpr char kNewAccessToken[] = "ya29.a0-refreshed-token";
constexpr char kRefreshToken[] = "1//0g-refresh-token";
constexpr char kStoredRefreshToken[] = "1//0g-stored-before";
constexpr char kClientSecret[] = "GOCSPX-client-secret";

// One Authenticator world: a loopback provider, a resource folder holding the
// client file, the user defaults in a file of the test's own, an in-memory secret
// store and a clock that stands still. After every test neither the log nor the
// INI file holds a secret.
class AuthenticatorTest : public ::testing::Test {
protected:
    // Everything here must be in place before a test constructs its Authenticator, because the
    // instance takes its client data from the file that exists at that moment.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeClientFile(QStringLiteral(R"({"installed": {
            "client_id": "ondrel-test.apps.example", "client_secret": "%1",
            "project_id": "ondrel", "auth_uri": "%2", "token_uri": "%3",
            "redirect_uris": ["urn:ietf:wg:oauth:2.0:oob", "http://localhost"]}})")
                            .arg(kClientSecret, provider.authUrl(), provider.tokenUrl()));
        qputenv("ONDREL_RESOURCE_DIR", dir.path().toUtf8());
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(iniPath()));
    }

    void TearDown() override {
        platform::UserDefaults::setStandard(nullptr);
        qunsetenv("ONDREL_RESOURCE_DIR");
        QFile ini(iniPath());
        // A test that stored no defaults may leave no INI file; that counts as empty text and
        // passes the search below.
        const QByteArray iniText = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
        const std::string& logText = log.text();
        for (const char* secret :
             {kAccessToken, kNewAccessToken, kRefreshToken, kStoredRefreshToken, kClientSecret}) {
            EXPECT_FALSE(iniText.contains(secret)) << "INI file holds " << secret;
            EXPECT_EQ(logText.find(secret), std::string::npos) << "log holds " << secret;
        }
    }

    QString iniPath() const { return dir.filePath("ondrel.ini"); }
    // Truncate replaces any earlier content, so a test can call this again to change the client
    // file. The QFile closes when it goes out of scope, so the content is written out by the time
    // the call returns. A failed ASSERT leaves only this helper, not the calling test.
    void writeClientFile(const QString& content) {
        QFile file(dir.filePath("google_oauth2.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    // Gives nullopt for a name that is not in the store, which lets a test tell an absent token
    // from an empty one.
    std::optional<QString> secret(const char* name) { return secrets->get(name); }

    // Runs the exchange and waits for its one outcome line.
    void exchange(Authenticator& authenticator, const QString& code) {
        // Only text logged after this point counts, so the outcome line of an earlier exchange in
        // the same test cannot end the wait too soon.
        const std::size_t before = log.text().size();
        authenticator.requestToken(code);
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            const std::string fresh = log.text().substr(before);
            // Success logs "Signed in" and the failures log a line with "Code exchange"; a
            // reworded line that has neither would make the wait time out.
            return fresh.find("Signed in") != std::string::npos ||
                   fresh.find("Code exchange") != std::string::npos;
        }));
    }
    // Turns the completion into a return value. If it never comes, the result stays nullopt, which
    // equals neither true nor false, so a comparison in the caller fails as well.
    std::optional<bool> refresh(Authenticator& authenticator) {
        std::optional<bool> result;
        authenticator.refreshToken([&](bool ok) {
            // Catches a second call only while the main loop still runs here; the lambda refers to
            // the local result and must not be called after the return.
            EXPECT_FALSE(result.has_value()) << "completion called twice";
            result = ok;
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        return result;
    }

    // First: the provider's socket needs the application's event loop.
    QCoreApplication& application = test::application();
    test::LogCapture log;
    test::FakeOAuthProvider provider;
    // Because this clock does not advance by itself, an expiry computed during a reply can be
    // compared exactly with clock->now() plus the lifetime.
    test::FakeClockScope clock;
    test::FakeSecretStoreScope secrets;
    QTemporaryDir dir;
};

// Recomputes the S256 challenge independently of Authenticator: the SHA-256 digest of the
// verifier's characters, in URL-safe base64 without padding.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TEST_F(AuthenticatorTest, LoginUrlIsEncodedAndCarriesAFreshStateAndChallenge) {
    // Two instances from the same client file, so a difference between their URLs can only come
    // from the values made for each page.
    Authenticator first;
    Authenticator second;
    // StrictMode makes the URL invalid if it contains characters that should have been escaped,
    // where the tolerant mode would repair them silently.
    const QUrl url(first.loginUrl(), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), provider.authUrl());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("client_id", QUrl::FullyDecoded), "ondrel-test.apps.example");
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded),
              "https://www.googleapis.com/auth/assistant-sdk-prototype");
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://localhost");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("state"), first.state());
    EXPECT_GE(first.state().size(), 22);
    // A SHA-256 digest has 256 bits; at six bits a character that takes 43 characters once the
    // padding is left off.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    // Reserved characters of the values are escaped, not passed through.
    EXPECT_FALSE(first.loginUrl().contains("scope=https://"));
    EXPECT_NE(first.state(), second.state());
    // The challenge is a hash of the verifier, so different challenges mean that the two pages
    // have different verifiers.
    EXPECT_NE(QUrlQuery(QUrl(second.loginUrl())).queryItemValue("code_challenge"),
              query.queryItemValue("code_challenge"));
}

TEST_F(AuthenticatorTest, CodeExchangeSendsTheFormAndTheVerifierOfThePage) {
    provider.tokenReplies.push_back(
        {200, QByteArray(R"({"access_token":")") + kAccessToken + R"(","expires_in":3599})"});
    Authenticator authenticator;
    // The challenge and the state must be read before the exchange, which replaces them with those
    // of a new page.
    const QString challenge =
        QUrlQuery(QUrl(authenticator.loginUrl())).queryItemValue("code_challenge");
    const QString pageState = authenticator.state();
    // The code holds characters with a meaning in a form body: an unescaped & would end the field,
    // and an unescaped + stands for a space. It must arrive exactly as given here.
    exchange(authenticator, "4/0Ab+c&d=e f");

    const auto requests = provider.requestsTo("/token");
    // Fatal, since the next line takes the first request and would read past the end of an empty
    // list.
    ASSERT_EQ(requests.size(), 1u);
    const auto& form = requests[0];
    EXPECT_EQ(form.method, "POST");
    EXPECT_TRUE(form.contentType.startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(form.query.queryItemValue("code", QUrl::FullyDecoded), "4/0Ab+c&d=e f");
    EXPECT_EQ(form.query.queryItemValue("client_id", QUrl::FullyDecoded),
              "ondrel-test.apps.example");
    EXPECT_EQ(form.query.queryItemValue("client_secret", QUrl::FullyDecoded), kClientSecret);
    EXPECT_EQ(form.query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://localhost");
    EXPECT_EQ(form.query.queryItemValue("grant_type"), "authorization_code");
    // Hashing the verifier that was sent must give the challenge of the page that was shown; a
    // verifier from any other page would not match.
    EXPECT_EQ(challengeOf(form.query.queryItemValue("code_verifier", QUrl::FullyDecoded)),
              challenge);
    // The six fields are the ones checked above, so the count shows that nothing else is sent. A
    // new form field needs its own check and a higher count.
    EXPECT_EQ(form.query.queryItems().size(), 6);
    // The verifier is spent: the next page is a new one.
    EXPECT_NE(authenticator.state(), pageState);
}

// One reply to the code exchange and what must follow from it. In body, ACCESS and REFRESH are
// replaced by the token constants; status and body are not used when refused is set.
struct ExchangeCase {
    const char* name;
    int status;
    const char* body;
    bool refused;  // the endpoint does not listen
    bool signsIn;
    const char* logged;  // part of the outcome line
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures, not the raw bytes of the struct.
void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class CodeExchangeReplies : public AuthenticatorTest,
                            public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(CodeExchangeReplies, StoreTokensAndSignInOnlyWithAnAccessToken) {
    const ExchangeCase& c = GetParam();
    // A refresh token from an earlier sign-in is there from the start, so each case shows whether
    // it is kept or replaced.
    secrets->set(Constants::refreshTokenKey, kStoredRefreshToken);
    if (c.refused) {
        // Points the token endpoint at a port where nothing listens. The file has to be rewritten
        // before the Authenticator below is constructed, or the old endpoint would be used.
        writeClientFile(QStringLiteral(R"({"installed": {"client_secret": "%1",
            "token_uri": "http://127.0.0.1:%2/token", "redirect_uris": ["http://localhost"]}})")
                            .arg(kClientSecret)
                            .arg(test::closedLoopbackPort()));
    } else {
        QByteArray body(c.body);
        // The replacement is case-sensitive, so the member names access_token and refresh_token
        // stay as they are and only the capital placeholders change.
        body.replace("ACCESS", kAccessToken).replace("REFRESH", kRefreshToken);
        provider.tokenReplies.push_back({c.status, body});
    }
    Authenticator authenticator;
    exchange(authenticator, "4/code");
    EXPECT_TRUE(log.contains(c.logged)) << log.text();

    // An absent flag also reads as false here, so the failure branch checks separately that
    // nothing was written at all.
    EXPECT_EQ(defaults().boolForKey(Constants::loggedInKey), c.signsIn);
    if (c.signsIn) {
        EXPECT_EQ(secret(Constants::authTokenKey), QString(kAccessToken));
        // A reply without a refresh token must leave the stored one alone; only a reply that
        // brings one replaces it.
        const bool newRefresh = QByteArray(c.body).contains("refresh_token");
        EXPECT_EQ(secret(Constants::refreshTokenKey),
                  QString(newRefresh ? kRefreshToken : kStoredRefreshToken));
        // The bodies of the successful cases give a lifetime of 3599 seconds, counted from the
        // moment on the standing clock.
        EXPECT_EQ(defaults().dateForKey(Constants::expiresInKey), clock->now().addSecs(3599));
    } else {
        EXPECT_FALSE(defaults().objectForKey(Constants::loggedInKey).isValid());
        EXPECT_EQ(secret(Constants::authTokenKey), std::nullopt);
        // Holds for the NoAccessToken case too, whose reply does bring a refresh token: without an
        // access token that one is not taken over.
        EXPECT_EQ(secret(Constants::refreshTokenKey), QString(kStoredRefreshToken));
        EXPECT_FALSE(defaults().objectForKey(Constants::expiresInKey).isValid());
    }
}

// Status 200 alone is not a sign-in: Garbage and NoAccessToken both have it and must fail. In the
// case with control characters the escape character becomes U+FFFD, the bytes EF BF BD, and the
// line break becomes a space, so one error stays on one log line. Garbage carries the access token
// in its body, so TearDown would also notice if the unparsed reply were logged.
INSTANTIATE_TEST_SUITE_P(
    Replies, CodeExchangeReplies,
    ::testing::Values(
        ExchangeCase{
            "WithRefreshToken", 200,
            R"({"access_token":"ACCESS","expires_in":3599,"refresh_token":"REFRESH","token_type":"Bearer"})",
            false, true, "Signed in"},
        ExchangeCase{"WithoutRefreshToken", 200,
                     R"({"access_token":"ACCESS","expires_in":3599,"token_type":"Bearer"})", false,
                     true, "Signed in"},
        ExchangeCase{"InvalidGrant", 400,
                     R"({"error":"invalid_grant","error_description":"Malformed auth code."})",
                     false, false, "HTTP status 400: invalid_grant (Malformed auth code.)"},
        // The provider's texts reach the log without their control characters.
        ExchangeCase{"ControlCharactersInTheError", 400,
                     R"({"error":"invalid_grant","error_description":"\u001b[2Jcleared\nnext"})",
                     false, false, "invalid_grant (\xEF\xBF\xBD[2Jcleared next)"},
        ExchangeCase{"ServerError", 500, "<html>Internal error</html>", false, false,
                     "HTTP status 500"},
        ExchangeCase{"Garbage", 200, "access_token=ACCESS", false, false, "not JSON"},
        ExchangeCase{"NoAccessToken", 200, R"({"expires_in":3599,"refresh_token":"REFRESH"})",
                     false, false, "no access token"},
        ExchangeCase{"RefusedConnection", 0, "", true, false, "Code exchange failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// One way for the secret store to fail, by the key it refuses or as a whole, and the exact line
// that has to be logged.
struct RefusalCase {
    const char* name;
    const char* refused;  // nullptr: the whole store is gone
    const char* logged;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SecretStoreRefusals : public AuthenticatorTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SecretStoreRefusals, ATokenThatCannotBeKeptIsAFailedSignIn) {
    const RefusalCase& c = GetParam();
    // Must come before the refusal is set up, since it needs a store that still accepts the token.
    secrets->set(Constants::refreshTokenKey, kStoredRefreshToken);
    if (c.refused) {
        secrets->refuseToStore(c.refused);
    } else {
        secrets->setAvailable(false);
    }
    provider.tokenReplies.push_back({200, QByteArray(R"({"access_token":")") + kAccessToken +
                                              R"(","refresh_token":")" + kRefreshToken +
                                              R"(","expires_in":3599})"});
    Authenticator authenticator;
    const std::size_t before = log.text().size();
    exchange(authenticator, "4/code");
    // Compares everything logged since the exchange began, so exactly one line is allowed and
    // "Signed in" cannot appear beside the failure.
    EXPECT_EQ(log.text().substr(before), std::string(c.logged) + "\n");

    EXPECT_FALSE(defaults().objectForKey(Constants::loggedInKey).isValid());
    EXPECT_FALSE(defaults().objectForKey(Constants::expiresInKey).isValid());
    // Nothing of the reply stays, and nothing stored before is lost.
    secrets->setAvailable(true);
    const QMap<QString, QString> kept{{Constants::refreshTokenKey, kStoredRefreshToken}};
    // The whole content is compared, not single keys. When only the refresh token is refused, this
    // means the access token of the same reply must not remain on its own.
    EXPECT_EQ(secrets->contents(), kept);
}

// When neither token can be stored, the line names the access token.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SecretStoreRefusals,
    ::testing::Values(RefusalCase{"NoSecretService", nullptr,
                                  "Code exchange: the access token could not be stored"},
                      RefusalCase{"AccessTokenRefused", Constants::authTokenKey,
                                  "Code exchange: the access token could not be stored"},
                      RefusalCase{"RefreshTokenRefused", Constants::refreshTokenKey,
                                  "Code exchange: the refresh token could not be stored"}),
    [](const auto& info) { return std::string(info.param.name); });

// One reply to a refresh request. The placeholders in body work as in the exchange cases, except
// that ACCESS becomes the new access token.
struct RefreshCase {
    const char* name;
    int status;
    const char* body;
    bool refused;
    bool succeeds;
};

void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

class RefreshReplies : public AuthenticatorTest,
                       public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshReplies, StoreOnlyANewAccessTokenAndReportWhetherOneCame) {
    const RefreshCase& c = GetParam();
    // Starts as a signed-in user with both tokens but no stored expiry, so any expiry found
    // afterwards comes from the reply.
    secrets->set(Constants::authTokenKey, kAccessToken);
    secrets->set(Constants::refreshTokenKey, kStoredRefreshToken);
    defaults().setBool(Constants::loggedInKey, true);
    if (c.refused) {
        writeClientFile(QStringLiteral(R"({"installed": {"client_id": "id", "client_secret": "%1",
            "token_uri": "http://127.0.0.1:%2/token"}})")
                            .arg(kClientSecret)
                            .arg(test::closedLoopbackPort()));
    } else {
        QByteArray body(c.body);
        body.replace("ACCESS", kNewAccessToken).replace("REFRESH", kRefreshToken);
        provider.tokenReplies.push_back({c.status, body});
    }
    Authenticator authenticator;
    // The completion must report success or failure in every case, also when no connection can be
    // made.
    EXPECT_EQ(refresh(authenticator), c.succeeds);

    // With a refused connection the request never reaches this provider, so there is no form to
    // look at.
    if (!c.refused) {
        const auto requests = provider.requestsTo("/token");
        ASSERT_EQ(requests.size(), 1u);
        const QUrlQuery& form = requests[0].query;
        EXPECT_EQ(form.queryItemValue("refresh_token", QUrl::FullyDecoded), kStoredRefreshToken);
        EXPECT_EQ(form.queryItemValue("grant_type"), "refresh_token");
        EXPECT_EQ(form.queryItemValue("client_secret", QUrl::FullyDecoded), kClientSecret);
        EXPECT_FALSE(form.hasQueryItem("redirect_uri"));
    }
    // A failed refresh leaves the old access token in place; it is neither removed nor blanked.
    EXPECT_EQ(secret(Constants::authTokenKey),
              QString(c.succeeds ? kNewAccessToken : kAccessToken));
    // Holds even for the NewAccessToken case, whose reply carries another refresh token: a refresh
    // takes over the access token only.
    EXPECT_EQ(secret(Constants::refreshTokenKey), QString(kStoredRefreshToken));
    // A failed refresh does not sign the user out, not even when the provider answers
    // invalid_grant.
    EXPECT_TRUE(defaults().boolForKey(Constants::loggedInKey));
    if (c.succeeds) {
        EXPECT_EQ(defaults().dateForKey(Constants::expiresInKey), clock->now().addSecs(3600));
    } else {
        EXPECT_FALSE(defaults().objectForKey(Constants::expiresInKey).isValid());
    }
}

// ErrorObjectWithSuccessStatus shows that the body is judged as well as the status: a 200 without
// an access token is a failure. Garbage is JSON cut off in the middle.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefreshReplies,
    ::testing::Values(
        RefreshCase{"NewAccessToken", 200,
                    R"({"access_token":"ACCESS","expires_in":3600,"refresh_token":"REFRESH"})",
                    false, true},
        RefreshCase{
            "InvalidGrant", 400,
            R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
            false, false},
        RefreshCase{"ErrorObjectWithSuccessStatus", 200, R"({"error":"invalid_grant"})", false,
                    false},
        RefreshCase{"ServerError", 503, "", false, false},
        RefreshCase{"Garbage", 200, "{\"access_token\": ", false, false},
        RefreshCase{"RefusedConnection", 0, "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The secret store is empty here although the flag says signed in. The completion still has to
// come, with false, and without any request.
TEST_F(AuthenticatorTest, RefreshWithoutARefreshTokenSendsNothing) {
    defaults().setBool(Constants::loggedInKey, true);
    Authenticator authenticator;
    EXPECT_EQ(refresh(authenticator), false);
    EXPECT_TRUE(provider.requestsTo("/token").empty());
    EXPECT_TRUE(log.contains("No refresh token"));
}

// A stored state for checkToken and what it must do. refreshes tells whether a request goes out,
// result what the completion receives; the two differ when a current token needs no refresh.
struct CheckCase {
    const char* name;
    std::optional<bool> loggedIn;
    std::optional<int> expiryFromNow;  // seconds; nothing: no expiry stored
    bool refreshes;
    bool result;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckToken : public AuthenticatorTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckToken, RefreshesOnlyASignedInUsersPassedOrMissingExpiry) {
    const CheckCase& c = GetParam();
    // Without a value the key is not written at all, which makes "never signed in" a different
    // state from a stored false.
    if (c.loggedIn) {
        defaults().setBool(Constants::loggedInKey, *c.loggedIn);
    }
    if (c.expiryFromNow) {
        defaults().setDate(Constants::expiresInKey, clock->now().addSecs(*c.expiryFromNow));
    }
    // The refresh token and a good reply are ready in every case, also where no refresh is wanted.
    // An unwanted request would therefore succeed and show in the count below, not fail unnoticed
    // for lack of a token.
    secrets->set(Constants::refreshTokenKey, kStoredRefreshToken);
    provider.tokenReplies.push_back(
        {200, QByteArray(R"({"access_token":")") + kNewAccessToken + R"(","expires_in":3600})"});

    Authenticator authenticator;
    std::optional<bool> result;
    authenticator.checkToken([&](bool ok) {
        EXPECT_FALSE(result.has_value()) << "completion called twice";
        result = ok;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(provider.requestsTo("/token").size(), c.refreshes ? 1u : 0u);
    // Both dates are logged in every case, including the one without a stored expiry.
    EXPECT_TRUE(log.contains("Exp Date : "));
    EXPECT_TRUE(log.contains("Curr Date : "));
}

// The boundary lies at the current second: an expiry at -1 has passed and is refreshed, while 0
// and 1 still count as valid and send nothing. For a signed-out user the result is false whatever
// the expiry says.
INSTANTIATE_TEST_SUITE_P(
    States, CheckToken,
    ::testing::Values(CheckCase{"NeverSignedIn", std::nullopt, -60, false, false},
                      CheckCase{"SignedOutWithPassedExpiry", false, -60, false, false},
                      CheckCase{"SignedOutWithCurrentExpiry", false, 3600, false, false},
                      CheckCase{"ExpiryPassed", true, -1, true, true},
                      CheckCase{"ExpiryAbsent", true, std::nullopt, true, true},
                      CheckCase{"ExpiryNow", true, 0, false, true},
                      CheckCase{"ExpiryOneSecondAhead", true, 1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthenticatorTest, LogoutOnlyClearsTheFlag) {
    defaults().setBool(Constants::loggedInKey, true);
    secrets->set(Constants::authTokenKey, kAccessToken);
    Authenticator().logout();
    EXPECT_FALSE(defaults().boolForKey(Constants::loggedInKey));
    // The flag stays in the defaults as a stored false; logging out does not remove the key.
    EXPECT_TRUE(defaults().objectForKey(Constants::loggedInKey).isValid());
    EXPECT_EQ(secret(Constants::authTokenKey), QString(kAccessToken));
}

TEST_F(AuthenticatorTest, OddClientFilesAreSurvived) {
    struct Case {
        const char* name;
        std::optional<const char*> content;  // nothing: no file at all
        const char* redirectUrl;
        const char* clientId;
    };
    // Values of the wrong kind are treated as absent, not converted: the number 7 does not become
    // "7", and a single string is no list of redirects. "empty" writes a file of no bytes, while
    // "missing" removes the file.
    const Case cases[] = {
        {"only a loopback redirect",
         R"({"installed":{"client_id":"a","redirect_uris":["http://localhost"]}})",
         "http://localhost", "a"},
        {"only a non-loopback redirect",
         R"({"installed":{"client_id":"a","redirect_uris":["urn:ietf:wg:oauth:2.0:oob"]}})", "",
         "a"},
        {"members of the wrong kind",
         R"({"installed":{"client_id":7,"auth_uri":null,"redirect_uris":"http://localhost"}})", "",
         ""},
        {"no installed member", R"({"web":{"client_id":"a"}})", "", ""},
        {"installed is not an object", R"({"installed":["a"]})", "", ""},
        {"a JSON array", R"([1,2])", "", ""},
        {"not JSON", "client_id = a", "", ""},
        {"empty", "", "", ""},
        {"missing", std::nullopt, "", ""},
    };
    // All cases share one folder, so each iteration has to overwrite or remove the file of the one
    // before and construct its own Authenticator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            writeClientFile(*c.content);
        } else {
            QFile::remove(dir.filePath("google_oauth2.json"));
        }
        Authenticator authenticator;
        EXPECT_EQ(authenticator.redirectUrl(), c.redirectUrl);
        EXPECT_EQ(authenticator.clientId(), c.clientId);
        // Even without usable client data a page gets its state, so a redirect can still be
        // matched to it.
        EXPECT_TRUE(authenticator.loginUrl().contains("state=" + authenticator.state()));
        // Without a token endpoint the exchange fails with its line, and nothing more.
        exchange(authenticator, "4/code");
        EXPECT_FALSE(defaults().boolForKey(Constants::loggedInKey));
    }
    // None of the files above names a token endpoint, so no exchange in the loop may fall back on
    // the provider of SetUp.
    EXPECT_TRUE(provider.requestsTo("/token").empty());
}

TEST_F(AuthenticatorTest, EveryInstanceReadsTheClientFileAnew) {
    Authenticator before;
    // Written between the two constructions: the first instance keeps what it has read, the second
    // sees the new content.
    writeClientFile(
        R"({"installed":{"client_id":"changed","redirect_uris":["http://localhost"]}})");
    Authenticator after;
    EXPECT_EQ(before.clientId(), "ondrel-test.apps.example");
    EXPECT_EQ(after.clientId(), "changed");
}

}  // namespace
}  // namespace ondrel
