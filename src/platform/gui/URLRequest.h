#pragma once

#include <QUrl>

namespace ondrel::platform {

// A request to load a URL with the web engine's default cache policy and time-out.
class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(QUrl url) : url_(std::move(url)) {}

    // Empty for a request without a URL.
    const QUrl& url() const { return url_; }

private:
    QUrl url_;
};

}  // namespace ondrel::platform
