#pragma once

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <any>
#include <memory>

#include "assistant/AssisView.h"
#include "assistant/AssistantController.h"
#include "assistant/AssistantHost.h"
#include "platform/audio/AudioEngine.h"
#include "platform/gui/WebView.h"
#include "platform/gui/WindowController.h"

namespace ondrel {

// The floating assistant window, from the interface file "AssistantWindowController":
// the application's one assistant window, which a tray click or a shortcut shows
// and closes. It stays above other windows, on a clear background inside a white
// rounded frame. Every turn runs on a new conversation client, and a turn still
// listening 5 seconds after it began is ended. Made as a shared object; main thread
// unless a member says otherwise (the turn operations are AssistantController's).
class AssistantWindowController : public platform::WindowController, public AssistantController {
public:
    // How long a turn may listen before the window ends it.
    static constexpr double kListeningTimeout = 5.0;

    static std::shared_ptr<AssistantWindowController> create(platform::AudioEngine& engine,
                                                             AssistantHost& host);
    ~AssistantWindowController() override;

    // Bound when the window loads; empty before.
    QPointer<QMenu> settingMenu;  // Preferences, Help, Sign Out, Quit
    QPointer<AssisView> assisView;
    QPointer<platform::WebView> myWebview2;  // the speaking animation, page "basic10"

    // Begins a turn on a new client and arms its time-out, then begins it unless
    // the network is away (the "Ondrel Alert" warning). On the caller's thread:
    // main, or the playback thread for a follow-on turn.
    void startListening() override;

    // The gear: pops settingMenu up at the pointer, over the sender (a control; the
    // gear button for anything else).
    void gearClicked(const std::any& sender) override;
    // Signs out: the label shows "What's on your mind?", the window closes and the
    // host learns it is closed; a turn or reply goes on.
    void logoutClicked(const std::any& sender) override;
    // Stops a turn that listens, closes the window and tells the host so; a reply
    // that plays, or is still to come, plays on.
    void closeClick(const std::any& sender) override;

protected:
    AssistantWindowController(platform::AudioEngine& engine, AssistantHost& host);

    void bindOutlets() override;
    void windowDidLoad() override;
    void setControlsVisibility(ControlState state) override;
    QColor requestTextColor() const override { return Qt::black; }
    void unloadViews() override { unloadWindow(); }

private:
    // Main thread, queued by the load.
    void setupWebView();
    // Main thread, kListeningTimeout after the start of the turn on `turn`: logs
    // whether the engine runs, and ends that turn if it still listens. A turn that
    // came since, or one that has ended, is left alone.
    void listeningTimedOut(const std::weak_ptr<API>& turn);
    std::shared_ptr<AssistantWindowController> self();
};

}  // namespace ondrel
