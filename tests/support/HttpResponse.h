#pragma once

#include <QByteArray>

namespace ondrel::test {

inline QByteArray httpReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// A whole HTTP/1.1 response after which the server closes the connection, as the
// loopback servers of the tests answer; a `location` makes it a redirect.
inline QByteArray httpResponse(int status, const QByteArray& contentType, const QByteArray& body,
                               const QByteArray& location = {}) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    if (!location.isEmpty()) {
        out += "Location: " + location + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace ondrel::test
