/*
 * Sends form posts through one QNetworkAccessManager that is created and used on the main thread.
 * postForm encodes the body on the calling thread, then calls start directly or queues it for the
 * main thread. start sends the request and, when the reply finishes, turns it into a Response for
 * the completion.
 */
#include "platform/NetworkHttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include "platform/Dispatch.h"

namespace ondrel::platform {

NetworkHttpClient::NetworkHttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}

NetworkHttpClient::~NetworkHttpClient() {
    // The manager belongs to the main thread; pending replies are its children
    // and go with it, without calling their completions.
    if (manager_) {
        // The destructor may run on another thread, so the deletion is left to the event loop of
        // the manager's own thread.
        manager_->deleteLater();
    }
}

void NetworkHttpClient::postForm(const QUrl& url, const QMap<QString, QString>& fields,
                                 Completion completion) {
    QByteArray body = formBody(fields);
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        start(url, body, std::move(completion));
        return;
    }
    // The queued work holds only a weak reference, so waiting requests do not keep the client
    // alive. If it is gone by then, the completion still runs, with a transport error and status
    // 0.
    Dispatch::mainAsync([weak = weak_from_this(), url, body = std::move(body),
                         completion = std::move(completion)]() mutable {
        if (auto self = weak.lock()) {
            self->start(url, body, std::move(completion));
            return;
        }
        Response response;
        response.transportError = QStringLiteral("the HTTP client was closed");
        completion(response);
    });
}

void NetworkHttpClient::start(const QUrl& url, const QByteArray& body, Completion completion) {
    // Made at the first request and not in the constructor, which may run on another thread; a
    // QObject must live on the same thread as its parent.
    if (!manager_) {
        manager_ = new QNetworkAccessManager(QCoreApplication::instance());
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    QNetworkReply* reply = manager_->post(request, body);
    const auto timeoutSeconds = static_cast<double>(timeout_.count()) / 1000.0;
    // The lambda captures no client pointer, only the reply and copies of what it needs. With the
    // reply as context, the connection ends when the reply is destroyed.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, completion = std::move(completion), timeoutSeconds] {
                         // Deletion is deferred because the reply is still emitting this signal
                         // and is read below.
                         reply->deleteLater();
                         Response response;
                         const QVariant status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         // The status is tested before the error because Qt also reports an error
                         // for statuses such as 404. That reply gives statusCode 404 with its body
                         // and no transportError, so failed() is false.
                         if (status.isValid()) {
                             response.statusCode = status.toInt();
                             response.body = reply->readAll();
                         } else if (reply->error() == QNetworkReply::OperationCanceledError) {
                             // Qt reports its transfer time-out as a cancel.
                             response.transportError =
                                 QStringLiteral("no answer within %1 s").arg(timeoutSeconds);
                         } else {
                             response.transportError = reply->errorString();
                             // failed() looks only at whether this text is empty, so a failure
                             // must never leave it blank.
                             if (response.transportError.isEmpty()) {
                                 response.transportError = QStringLiteral("the request failed");
                             }
                         }
                         completion(response);
                     });
}

}  // namespace ondrel::platform
