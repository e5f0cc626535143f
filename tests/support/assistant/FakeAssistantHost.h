#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "assistant/AssistantHost.h"
#include "support/FakeReachability.h"

namespace ondrel::test {

// The application as the assistant controllers see it: a network monitor the test
// sets (reachable to begin with), a popover that is shown or not, the one assistant
// window, and a record of what the controllers asked of it. Main thread, but
// reach(), which any thread may ask.
class FakeAssistantHost final : public AssistantHost {
public:
    FakeAssistantHost() { reachability->setReachable(true); }

    std::shared_ptr<platform::Reachability> reach() const override { return monitor; }
    bool isPopoverShown() const override { return popoverShown; }
    void closePopoverWithSender(const std::any&) override {
        ++closePopoverCalls;
        if (onClosePopover) {
            onClosePopover();
        }
        popoverShown = false;
    }
    AssistantWindowController* assistantWindow() override { return window; }
    void setIsAssisViewOpen(bool open) override { isAssisViewOpenWrites.push_back(open); }

    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    // What reach() answers; null stands for an application without a monitor.
    std::shared_ptr<platform::Reachability> monitor = reachability;
    bool popoverShown = false;
    int closePopoverCalls = 0;
    // What the application does on closing the popover, e.g. stop the panel.
    std::function<void()> onClosePopover;
    AssistantWindowController* window = nullptr;
    std::vector<bool> isAssisViewOpenWrites;
};

}  // namespace ondrel::test
