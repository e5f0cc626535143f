#pragma once

#include <any>
#include <memory>

namespace ondrel {

namespace platform {
class Reachability;
}

class AssistantWindowController;

// What the assistant panel and the assistant window use of the application that
// hosts them: its network monitor, its popover and its one assistant window. The
// application delegate implements it; tests use a fake.
class AssistantHost {
public:
    // The application's reachability monitor, asked before every turn; null until
    // the application has made it at launch. Any thread: a follow-on turn starts on
    // the playback thread.
    virtual std::shared_ptr<platform::Reachability> reach() const = 0;

    // Whether the tray popover is shown. Main thread.
    virtual bool isPopoverShown() const = 0;
    // Tells the popover's panel to stop listening and closes the popover. Main
    // thread.
    virtual void closePopoverWithSender(const std::any& sender) = 0;

    // The application's one assistant window. Main thread.
    virtual AssistantWindowController* assistantWindow() = 0;
    // The application's belief that the assistant window is open, which the
    // window's close and sign-out actions clear. Main thread.
    virtual void setIsAssisViewOpen(bool open) = 0;

protected:
    ~AssistantHost() = default;
};

}  // namespace ondrel
