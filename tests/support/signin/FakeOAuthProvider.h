#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <deque>
#include <vector>

namespace ondrel::test {

// An OAuth 2 provider on 127.0.0.1 for the sign-in tests, answering from the main
// thread's event loop:
//   GET  /auth     the authorization page: links "allow" (to /approve), "deny" (to
//                  /deny) and "other" (to /other), each carrying the page's query
//   GET  /approve  302 to the query's redirect_uri with ?code=...&state=...
//   GET  /deny     302 to the query's redirect_uri with ?error=access_denied&state=...
//   GET  /other    a plain page
//   POST /token    the token endpoint: answers with the next queued reply
// Every request's query (GET) or form (POST) is kept for the test to look at.
class FakeOAuthProvider final : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;  // of the URL, or of the form body for a POST
        QByteArray contentType;
    };

    FakeOAuthProvider();

    QString baseUrl() const;
    QString authUrl() const { return baseUrl() + "/auth"; }
    QString tokenUrl() const { return baseUrl() + "/token"; }

    // Requests to `path`, oldest first.
    std::vector<Request> requestsTo(const QString& path) const;

    // Replies of the token endpoint, taken from the front; when none is left it
    // answers 500.
    std::deque<Reply> tokenReplies;
    // The code /approve hands out.
    QString code = "4/0Ab+code/with=odd&chars";
    // When not empty, /approve and /deny put this state in the redirect instead of
    // the page's own.
    QString forgedState;

private:
    void serve(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    std::vector<Request> requests_;
};

// A loopback port on which nothing listens.
quint16 closedLoopbackPort();

}  // namespace ondrel::test
