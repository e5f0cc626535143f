#pragma once

#include <QUrl>
#include <vector>

#include "platform/gui/Workspace.h"

namespace ondrel::test {

// Records what would have gone to the default browser.
class FakeWorkspace final : public platform::Workspace {
public:
    bool openURL(const QUrl& url) override {
        opened.push_back(url);
        return nextAnswer;
    }

    std::vector<QUrl> opened;
    bool nextAnswer = true;
};

}  // namespace ondrel::test
