/*
 * Cuts complete requests off the front of a growing buffer and decodes their path, headers and
 * parameters on demand. The caller appends what it reads and calls take again until a request
 * comes out; the accessors then work on the raw bytes stored in it.
 */
#include "support/HttpRequest.h"

#include <QUrl>
#include <algorithm>

namespace ondrel::test {

std::optional<HttpRequest> HttpRequest::take(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return std::nullopt;
    }
    HttpRequest request;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // A missing or unreadable length counts as 0, and a negative one is raised to 0.
    const qsizetype length = std::max<qsizetype>(0, request.header("Content-Length").toLongLong());
    // The buffer is still untouched here, so the next call parses the head afresh with more data.
    if (buffer.size() - bodyStart < length) {
        return std::nullopt;
    }
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return request;
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString HttpRequest::path() const {
    return QUrl(QString::fromLatin1(target)).path();
}

QUrlQuery HttpRequest::parameters() const {
    return method == "POST" ? form() : QUrlQuery(QUrl(QString::fromLatin1(target)));
}

QUrlQuery HttpRequest::form() const {
    // A form body writes a space as "+"; QUrlQuery reads only %20.
    QString text = QString::fromUtf8(body);
    // The replacement comes before percent-decoding, so an encoded plus survives: "A+b%2Bc" ends
    // up as "A b+c".
    return QUrlQuery(text.replace('+', ' '));
}

QMap<QString, QString> HttpRequest::formFields() const {
    QMap<QString, QString> fields;
    for (const auto& [name, value] : form().queryItems(QUrl::FullyDecoded)) {
        // When a name occurs more than once, the last value stays.
        fields.insert(name, value);
    }
    return fields;
}

}  // namespace ondrel::test
