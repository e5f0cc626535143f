#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <memory>
#include <vector>

#include "support/HttpRequest.h"

namespace ondrel::test {

// A plain-HTTP server on 127.0.0.1 for tests, run by the main thread's event
// loop: it records each request and answers it with the next queued reply (a 404
// when none is queued), then closes the connection. An OAuth token endpoint or
// any other form-POST peer.
class LoopbackHttpServer {
public:
    using Request = HttpRequest;
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        bool silent = false;  // read the request, then never answer
    };

    LoopbackHttpServer();  // listening at once on a free port
    ~LoopbackHttpServer();

    QUrl url(const QString& path = QStringLiteral("/token")) const;
    quint16 port() const;
    void enqueue(Reply reply);
    void enqueueJson(int status, const QByteArray& json) {
        enqueue(Reply{status, "application/json", json});
    }
    const std::vector<Request>& requests() const { return requests_; }
    // Stops listening: later connections are refused.
    void close();

private:
    void serve(QTcpSocket* socket);

    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
    std::deque<Reply> replies_;
    std::vector<Request> requests_;
};

}  // namespace ondrel::test
