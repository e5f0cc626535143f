/*
 * Runs a scripted OAuth endpoint on a loopback TCP server that handles one request per connection.
 * Bytes gather in a per-socket buffer until a whole request parses; it is then recorded in
 * requests_ and routed by path to a canned answer, after which the socket is closed. A test steers
 * the answers through the public reply queue, code and forged state, and reads the record back
 * through requestsTo().
 */
#include "support/signin/FakeOAuthProvider.h"

#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <optional>

#include "support/HttpRequest.h"
#include "support/HttpResponse.h"

namespace ondrel::test {

namespace {

void respond(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
             const QByteArray& location = {}) {
    socket->write(httpResponse(status, contentType, body, location));
    // Pending bytes still go out before the connection closes, so the body is not cut short; the
    // disconnected signal then deletes the socket.
    socket->disconnectFromHost();
}

QString redirectTo(const QUrlQuery& pageQuery, const QString& parameters) {
    // The parameters must already be percent-encoded, and redirect_uri must have no query of its
    // own, because the "?" is added unconditionally.
    return pageQuery.queryItemValue("redirect_uri", QUrl::FullyDecoded) + "?" + parameters;
}

}  // namespace

FakeOAuthProvider::FakeOAuthProvider() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const std::optional<HttpRequest> http = HttpRequest::take(*buffer);
                // The request is not complete yet: its bytes stay in the buffer for the next
                // readyRead.
                if (!http) {
                    return;
                }
                const Request request{http->method, http->path(), http->parameters(),
                                      http->header("Content-Type")};
                // Recorded before the answer goes out, so a test that has seen the response also
                // finds its request.
                requests_.push_back(request);
                answer(socket, request);
            });
        }
    });
}

QString FakeOAuthProvider::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

std::vector<FakeOAuthProvider::Request> FakeOAuthProvider::requestsTo(const QString& path) const {
    std::vector<Request> found;
    for (const Request& request : requests_) {
        if (request.path == path) {
            found.push_back(request);
        }
    }
    return found;
}

void FakeOAuthProvider::answer(QTcpSocket* socket, const Request& request) {
    const QString state = forgedState.isEmpty()
                              ? request.query.queryItemValue("state", QUrl::FullyDecoded)
                              : forgedState;
    // The state was decoded above and is encoded again here, so one holding "&" or "+" reaches the
    // client unchanged.
    const QByteArray stateParam = QUrl::toPercentEncoding(state);
    if (request.path == "/token") {
        Reply reply{500, R"({"error":"server_error"})"};
        if (!tokenReplies.empty()) {
            reply = tokenReplies.front();
            tokenReplies.pop_front();
        }
        respond(socket, reply.status, "application/json", reply.body);
    } else if (request.path == "/auth") {
        const QByteArray query = request.query.toString(QUrl::FullyEncoded).toUtf8();
        respond(socket, 200, "text/html; charset=utf-8",
                "<html><head><title>Sign in</title></head>"
                "<body style='font-family: sans-serif; padding: 20px'>"
                "<h2>Test provider</h2><p>Allow Ondrel to use your account?</p>"
                "<p><a id='allow' href='/approve?" +
                    query +
                    "'>Allow</a> &nbsp; "
                    "<a id='deny' href='/deny?" +
                    query +
                    "'>Deny</a> &nbsp; "
                    "<a id='other' href='/other'>Privacy policy</a></p></body></html>");
    } else if (request.path == "/approve") {
        // Without encoding, the default code would be cut at its "&"; it travels as
        // 4%2F0Ab%2Bcode%2Fwith%3Dodd%26chars and decodes back to the original.
        const QString code = QString::fromLatin1(QUrl::toPercentEncoding(this->code));
        respond(socket, 302, "text/plain", {},
                redirectTo(request.query, "code=" + code + "&state=" + stateParam).toUtf8());
    } else if (request.path == "/deny") {
        respond(socket, 302, "text/plain", {},
                redirectTo(request.query, "error=access_denied&state=" + stateParam).toUtf8());
    } else if (request.path == "/other") {
        respond(socket, 200, "text/html", "<html><body>Privacy policy</body></html>");
    } else {
        respond(socket, 404, "text/plain", "not found");
    }
}

quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Port 0 made the system pick a free port; the number must be read before close(), after which
    // serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace ondrel::test
