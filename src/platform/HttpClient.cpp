#include "platform/HttpClient.h"

#include <mutex>

#include "platform/NetworkHttpClient.h"

namespace ondrel::platform {

QByteArray HttpClient::formBody(const QMap<QString, QString>& fields) {
    QByteArray body;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return body;
}

namespace {

std::mutex& clientMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<HttpClient>& installedClient() {
    static std::shared_ptr<HttpClient> client;
    return client;
}

}  // namespace

std::shared_ptr<HttpClient> HttpClient::current() {
    std::lock_guard lock(clientMutex());
    auto& client = installedClient();
    if (!client) {
        client = std::make_shared<NetworkHttpClient>();
    }
    return client;
}

void HttpClient::setCurrent(std::shared_ptr<HttpClient> client) {
    std::lock_guard lock(clientMutex());
    installedClient() = std::move(client);
}

}  // namespace ondrel::platform
