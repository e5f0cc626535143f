#pragma once

#include <QString>
#include <functional>

namespace ondrel {

// The OAuth 2 client of an installed application: authorization code with PKCE
// (S256) and a loopback redirect. The client's registration comes from the resource
// "google_oauth2.json"; every instance reads it anew when it is made.
//
// The sign-in state is not kept here: "logged_in" and "expires_in" live in the user
// defaults, the access and refresh tokens in the Secret Service as "auth_token" and
// "refresh_token". Several instances share that state and nothing else. A token
// request still pending when its Authenticator is destroyed is handled all the same.
//
// Main thread only; replies and completions arrive on the main thread.
class Authenticator {
public:
    Authenticator();
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;

    const QString& scope() const { return scope_; }
    const QString& authUrl() const { return authUrl_; }
    const QString& tokenUrl() const { return tokenUrl_; }
    const QString& redirectUrl() const { return redirectUrl_; }
    const QString& clientId() const { return clientId_; }

    // The authorization page to show, with a state and a PKCE challenge of its own.
    const QString& loginUrl() const { return loginUrl_; }
    // The state that loginUrl() carries; a redirect with another state is not ours.
    const QString& state() const { return state_; }

    // Exchanges the code of the page at loginUrl() for tokens and returns at once.
    // A reply with an access token stores the tokens and the expiry and then sets
    // "logged_in"; anything else is logged and changes nothing. The next loginUrl()
    // is a fresh page, since the code verifier has been used.
    void requestToken(const QString& code);

    // Gets a new access token with the stored refresh token. completion(true) once a
    // reply carried one; completion(false) after any failure, and at once, without a
    // request, when no refresh token is stored. Runs on the main thread.
    void refreshToken(std::function<void(bool)> completion);

    // completion(signed in): false when signed out; true when signed in and the
    // expiry is now or later; otherwise the outcome of a refresh. Runs on the main
    // thread, exactly once.
    void checkToken(std::function<void(bool)> completion);

    // Marks the user signed out; whoever observes "logged_in" removes the tokens.
    void logout();

private:
    void readClientFile();
    void beginAuthorization();

    QString scope_;
    QString authUrl_;
    QString tokenUrl_;
    QString redirectUrl_;
    QString clientId_;
    QString clientSecret_;
    QString loginUrl_;
    QString state_;
    QString codeVerifier_;
};

}  // namespace ondrel
