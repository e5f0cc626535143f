#pragma once

#include <QStringList>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gui/Alert.h"
#include "platform/gui/AlertPresenter.h"

namespace ondrel::test {

// Records each alert it is given, with the thread it was presented on, and answers
// at once with nextAnswer. Callable from any thread.
class RecordingAlertPresenter final : public platform::AlertPresenter {
public:
    struct Shown {
        platform::AlertStyle style;
        QString messageText;
        QString informativeText;
        QStringList buttonTitles;  // empty: the one default button
        std::thread::id thread;
    };

    int present(const platform::Alert& alert) override {
        std::lock_guard lock(mutex_);
        shown_.push_back({alert.alertStyle(), alert.messageText(), alert.informativeText(),
                          alert.buttonTitles(), std::this_thread::get_id()});
        return nextAnswer_;
    }

    std::vector<Shown> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void setNextAnswer(int answer) {
        std::lock_guard lock(mutex_);
        nextAnswer_ = answer;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    int nextAnswer_ = platform::Alert::firstButtonReturn;
};

// Installs a RecordingAlertPresenter for the whole process for the lifetime of the
// scope; the message box is back afterwards.
class RecordingAlertPresenterScope {
public:
    RecordingAlertPresenterScope() { platform::AlertPresenter::setCurrent(presenter_); }
    ~RecordingAlertPresenterScope() { platform::AlertPresenter::setCurrent(nullptr); }
    RecordingAlertPresenterScope(const RecordingAlertPresenterScope&) = delete;
    RecordingAlertPresenterScope& operator=(const RecordingAlertPresenterScope&) = delete;

    RecordingAlertPresenter& presenter() { return *presenter_; }
    RecordingAlertPresenter* operator->() { return presenter_.get(); }

private:
    std::shared_ptr<RecordingAlertPresenter> presenter_ =
        std::make_shared<RecordingAlertPresenter>();
};

}  // namespace ondrel::test
