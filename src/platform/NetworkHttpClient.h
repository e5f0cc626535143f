#pragma once

#include <QPointer>
#include <chrono>
#include <mutex>

#include "platform/HttpClient.h"

class QNetworkAccessManager;

namespace ondrel::platform {

// HttpClient over QNetworkAccessManager, on the main thread. TLS peers are
// verified against the system's certificates (Qt's default, never relaxed here);
// a request that moves no data for `timeout` fails as a transport error.
//
// Owned through a std::shared_ptr: a request made off the main thread holds a
// weak reference for its hop there.
class NetworkHttpClient final : public HttpClient,
                                public std::enable_shared_from_this<NetworkHttpClient> {
public:
    explicit NetworkHttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~NetworkHttpClient() override;

    void postForm(const QUrl& url, const QMap<QString, QString>& fields,
                  Completion completion) override;

private:
    void start(const QUrl& url, const QByteArray& body, Completion completion);  // main thread

    const std::chrono::milliseconds timeout_;
    QPointer<QNetworkAccessManager> manager_;  // made on first use, on the main thread
};

}  // namespace ondrel::platform
