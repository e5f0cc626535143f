/*
 * Answers HTTP requests from queued replies, entirely through Qt signals, so nothing happens
 * unless the main thread's event loop runs. Each accepted socket goes to serve(), which gathers
 * bytes until a request is complete, records it and then takes the front reply.
 */
#include "support/LoopbackHttpServer.h"

#include <QTcpSocket>
#include <memory>
#include <optional>

#include "support/HttpResponse.h"
#include "support/MainLoop.h"

namespace ondrel::test {

LoopbackHttpServer::LoopbackHttpServer() {
    // The listening socket needs the main thread's event dispatcher, which the
    // application object brings.
    application();
    server_ = std::make_unique<QTcpServer>();
    server_->listen(QHostAddress::LocalHost, 0);
    // Port 0 above lets the system choose. The number is kept because serverPort() gives 0 after
    // close(), while url() should go on naming the old port.
    port_ = server_->serverPort();
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            serve(socket);
        }
    });
}

// The accepted sockets are children of server_, so they and their handlers go with it.
LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

quint16 LoopbackHttpServer::port() const {
    return port_;
}

void LoopbackHttpServer::enqueue(Reply reply) {
    replies_.push_back(std::move(reply));
}

void LoopbackHttpServer::close() {
    server_->close();
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared with the handler because a request may arrive in pieces, over several readyRead
    // signals.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        std::optional<Request> request = Request::take(*buffer);
        if (!request) {
            return;
        }
        requests_.push_back(std::move(*request));

        Reply reply =
            replies_.empty() ? Reply{404, "text/plain", "no reply queued"} : replies_.front();
        if (!replies_.empty()) {
            replies_.pop_front();
        }
        // A silent reply has used up its place in the queue and its request is recorded; the
        // connection just stays open.
        if (reply.silent) {
            return;
        }
        socket->write(httpResponse(reply.status, reply.contentType, reply.body));
        // Closes only after the pending bytes are written, so the reply is not cut short.
        socket->disconnectFromHost();
    });
}

}  // namespace ondrel::test
