/*
 * Pairs POST requests with prepared responses through two queues, one of responses and one of
 * completions still without an answer. Each request is recorded before it is answered, and
 * completions are handed to the main queue, so none is called from within postForm. One mutex
 * guards the queues and the record.
 */
#include "support/FakeHttpClient.h"

#include "platform/Dispatch.h"

namespace ondrel::test {

void FakeHttpClient::postForm(const QUrl& url, const QMap<QString, QString>& fields,
                              Completion completion) {
    std::unique_lock lock(mutex_);
    requests_.push_back(Request{url, fields});
    if (responses_.empty()) {
        waiting_.push_back(std::move(completion));
        return;
    }
    Response response = std::move(responses_.front());
    responses_.pop_front();
    // The response is already out of the queue, so the lock is not needed while the completion is
    // handed over.
    lock.unlock();
    platform::Dispatch::mainAsync([completion = std::move(completion),
                                   response = std::move(response)] { completion(response); });
}

// Serves only requests posted later; one that is already waiting is not matched with it and needs
// answerPending.
void FakeHttpClient::enqueue(Response response) {
    std::lock_guard lock(mutex_);
    responses_.push_back(std::move(response));
}

bool FakeHttpClient::answerPending(Response response) {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
        return false;
    }
    Completion completion = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    platform::Dispatch::mainAsync([completion = std::move(completion),
                                   response = std::move(response)] { completion(response); });
    return true;
}

std::vector<FakeHttpClient::Request> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

FakeHttpClientScope::FakeHttpClientScope() : client_(std::make_shared<FakeHttpClient>()) {
    platform::HttpClient::setCurrent(client_);
}

FakeHttpClientScope::~FakeHttpClientScope() {
    platform::HttpClient::setCurrent(nullptr);
}

}  // namespace ondrel::test
