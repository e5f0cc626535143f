#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace ondrel::platform {

// One-shot HTTP requests: a form POST whose reply comes back on the main queue.
//
// The process has one current client, the network one unless another was
// installed with setCurrent (tests install a fake or point at a loopback server).
class HttpClient {
public:
    struct Response {
        // Set when the exchange failed before an HTTP status arrived (no route,
        // refused, TLS failure, time-out); then statusCode is 0 and body empty.
        QString transportError;
        int statusCode = 0;
        QByteArray body;  // whatever the server sent, for every status

        bool failed() const { return !transportError.isEmpty(); }
    };
    // Runs on the main thread, exactly once per request.
    using Completion = std::function<void(const Response&)>;

    virtual ~HttpClient() = default;

    // POSTs `fields` as an application/x-www-form-urlencoded body to `url`, with
    // no header fields beyond what HTTP itself needs. Returns at once; callable
    // from any thread. The completion is kept until it has run.
    virtual void postForm(const QUrl& url, const QMap<QString, QString>& fields,
                          Completion completion) = 0;

    // The form body: name=value pairs joined by '&', names and values
    // percent-escaped (all but A-Z a-z 0-9 - . _ ~), in the map's order.
    static QByteArray formBody(const QMap<QString, QString>& fields);

    static std::shared_ptr<HttpClient> current();
    // Installs a client for the whole process; nullptr puts the network one back.
    static void setCurrent(std::shared_ptr<HttpClient> client);
};

}  // namespace ondrel::platform
