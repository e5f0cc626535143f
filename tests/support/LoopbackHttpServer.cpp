#include "support/LoopbackHttpServer.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <memory>

#include "support/HttpResponse.h"
#include "support/MainLoop.h"

namespace ondrel::test {

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QMap<QString, QString> LoopbackHttpServer::Request::formFields() const {
    QMap<QString, QString> fields;
    QByteArray text = body;
    text.replace('+', ' ');
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

LoopbackHttpServer::LoopbackHttpServer() {
    // The listening socket needs the main thread's event dispatcher, which the
    // application object brings.
    application();
    server_ = std::make_unique<QTcpServer>();
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            serve(socket);
        }
    });
}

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
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                request.headers.append(
                    {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
        }
        length = request.header("Content-Length").toLongLong();
        if (buffer->size() < end + 4 + length) {
            return;
        }
        request.body = buffer->mid(end + 4, length);
        buffer->clear();
        requests_.push_back(request);

        Reply reply =
            replies_.empty() ? Reply{404, "text/plain", "no reply queued"} : replies_.front();
        if (!replies_.empty()) {
            replies_.pop_front();
        }
        if (reply.silent) {
            return;
        }
        socket->write(httpResponse(reply.status, reply.contentType, reply.body));
        socket->disconnectFromHost();
    });
}

}  // namespace ondrel::test
