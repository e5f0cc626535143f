#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <optional>
#include <utility>

namespace ondrel::test {

// One HTTP/1.1 request as the loopback servers of the tests read it off a socket:
// the head up to the blank line, then a body of Content-Length bytes (no chunked
// bodies; the clients under test never send one).
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // path and query
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The request at the front of `buffer`, which collects what a socket has read,
    // removed from it; nothing while its head or body is still on the way.
    static std::optional<HttpRequest> take(QByteArray& buffer);

    // The value of the first header of that name (any case); empty when none.
    QByteArray header(const QByteArray& name) const;
    // The target's path, percent-decoded.
    QString path() const;
    // A POST's form body, or else the target's query.
    QUrlQuery parameters() const;
    // The body decoded as application/x-www-form-urlencoded.
    QUrlQuery form() const;
    QMap<QString, QString> formFields() const;
};

}  // namespace ondrel::test
