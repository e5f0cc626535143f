/*
 * Builds percent-encoded form bodies and hands the choice of the process's client to one shared
 * holder, with NetworkHttpClient as the default type.
 */
#include "platform/HttpClient.h"

#include "platform/NetworkHttpClient.h"
#include "platform/ProcessWide.h"

namespace ondrel::platform {

QByteArray HttpClient::formBody(const QMap<QString, QString>& fields) {
    QByteArray body;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!body.isEmpty()) {
            body += '&';
        }
        // Each side is escaped before joining, so a separator inside a value cannot split it: a =
        // "x&y", b = "1" gives a=x%26y&b=1.
        body += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return body;
}

using InstalledHttpClient = ProcessWide<HttpClient, NetworkHttpClient>;

std::shared_ptr<HttpClient> HttpClient::current() {
    return InstalledHttpClient::current();
}

void HttpClient::setCurrent(std::shared_ptr<HttpClient> client) {
    InstalledHttpClient::setCurrent(std::move(client));
}

}  // namespace ondrel::platform
