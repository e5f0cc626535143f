#pragma once

#include <QMap>
#include <QUrl>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/HttpClient.h"

namespace ondrel::test {

// An HttpClient that records each POST and answers it with the next queued
// response, on the main queue (Dispatch::mainAsync) as the network client does.
// A request that finds no queued response waits until answerPending().
class FakeHttpClient final : public platform::HttpClient {
public:
    struct Request {
        QUrl url;
        QMap<QString, QString> fields;
    };

    void postForm(const QUrl& url, const QMap<QString, QString>& fields,
                  Completion completion) override;

    void enqueue(Response response);
    void enqueueBody(int status, const QByteArray& body) { enqueue(Response{{}, status, body}); }
    void enqueueTransportError(const QString& description) {
        enqueue(Response{description, 0, {}});
    }
    // Answers the oldest waiting request with `response`; false when none waits.
    bool answerPending(Response response);

    std::vector<Request> requests() const;

private:
    mutable std::mutex mutex_;
    std::deque<Response> responses_;
    std::deque<Completion> waiting_;
    std::vector<Request> requests_;
};

// Installs a FakeHttpClient as the process's client for the lifetime of the scope.
class FakeHttpClientScope {
public:
    FakeHttpClientScope();
    ~FakeHttpClientScope();
    FakeHttpClientScope(const FakeHttpClientScope&) = delete;
    FakeHttpClientScope& operator=(const FakeHttpClientScope&) = delete;

    FakeHttpClient& client() { return *client_; }
    FakeHttpClient* operator->() { return client_.get(); }

private:
    std::shared_ptr<FakeHttpClient> client_;
};

}  // namespace ondrel::test
