#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>

namespace ondrel::test {

struct HttpRequest;

// A stand-in for the OAuth provider on 127.0.0.1, for running and testing the whole
// program on one machine without a registered client: Ondrel signs in against it
// as against the real provider (authorization code with PKCE, then refreshes).
//   GET  /auth     the "local test sign-in" page, with a button that approves
//   GET  /approve  302 to the page's loopback redirect_uri with a fresh code and
//                  the page's state
//   GET  /deny     302 to the redirect_uri with error=access_denied and the state
//   POST /token    a code (once, with the verifier of its challenge) or a refresh
//                  token it issued, for new tokens; anything else is invalid_grant
// The tokens are random and good for nothing but this provider. It answers from
// the event loop of the thread that made it.
class LocalSignInProvider final : public QObject {
    Q_OBJECT
public:
    // Gets one line per request, never a token or a code.
    using Reporter = std::function<void(const QString& line)>;

    explicit LocalSignInProvider(Reporter reporter);

    // False when the port cannot be had; 0 picks a free one.
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }

private:
    void serve(QTcpSocket* socket);
    QByteArray answer(const HttpRequest& request);
    QByteArray tokenReply(const QUrlQuery& form);

    QTcpServer server_;
    Reporter reporter_;
    QMap<QString, QString> challengeOfCode_;
    QSet<QString> refreshTokens_;
};

}  // namespace ondrel::test
