#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/HelpWindow.h"
#include "app/PreferencesWindowController.h"
#include "assistant/AssistantHost.h"
#include "assistant/CaptureOwner.h"
#include "assistant/CustomPlot.h"
#include "assistant/MicrophoneCapture.h"
#include "assistant/PlaybackOwner.h"
#include "assistant/ReplyPlayback.h"
#include "platform/audio/AudioEngine.h"
#include "platform/gui/WebView.h"
#include "service/API.h"
#include "service/ConversationTextDelegate.h"

namespace ondrel {

// What the assistant panel and the assistant window have in common: the microphone
// capture and the reply playback on the one shared engine, the conversation client
// `api`, the controls they share and the actions that behave alike in both. Each
// controller adds how it begins a turn, its own table of control states, and the
// actions that differ (gear, sign-out, close).
//
// Threads. Construction, destruction and everything that touches a widget run on
// the main thread; the changes of the controls that other threads cause are queued
// there with Dispatch::mainAsync, in call order. startListening and stopListening
// run on their caller's thread (main, a gRPC thread, the drain's, or the playback
// thread for a follow-on turn). `api` is replaced on one thread while the tap, the
// drain and the playback end read it on others: each read or write of the pointer
// holds a mutex, and no call into API does. A controller is destroyed on the main
// thread, whichever thread lets go of it last.
class AssistantController : public ConversationTextDelegate,
                            public CaptureOwner,
                            public PlaybackOwner,
                            public std::enable_shared_from_this<AssistantController> {
public:
    ~AssistantController() override;
    AssistantController(const AssistantController&) = delete;
    AssistantController& operator=(const AssistantController&) = delete;

    // Bound when the view or window loads; empty before.
    QPointer<platform::WebView> myWebview;  // the listening animation, page "basic9"
    QPointer<QAbstractButton> gearIcon;
    QPointer<CustomPlot> waveformView;  // hosts the live plot; a click acts as the microphone
    QPointer<QAbstractButton> microphoneButton;
    QPointer<QAbstractButton> speakerButton;  // stops the reply
    QPointer<QLabel> spokenTextLabel;

    // The controller's own preferences and help windows, not the application's.
    std::unique_ptr<PreferencesWindowController> settingsWindow;
    std::unique_ptr<HelpWindow> helpWindow;

    // The shared engine runs, whichever controller started it. Any thread.
    bool isListening() const;

    // Begins a turn. On the caller's thread.
    void startListening() override = 0;
    // Ends the capture of a turn: stops the shared engine and this controller's
    // forwarding, ends the turn's audio (the reply is collected and played when it
    // comes) and queues the idle controls. Runs whatever the state, as often as it
    // is called. On the caller's thread.
    void stopListening() override;

    // Interface actions, main thread. The sender is the control or the menu item.
    // The microphone: stops a turn that listens, does nothing while a sound plays,
    // else begins a turn.
    void buttonAction(const std::any& sender) override;
    // The speaker: stops what plays; a stopped reply never leads to a follow-on turn.
    void stopSpeaking(const std::any& sender);
    virtual void gearClicked(const std::any& sender) = 0;
    void settingsClicked(const std::any& sender);
    void helpClicked(const std::any& sender);
    virtual void logoutClicked(const std::any& sender) = 0;
    void quitClicked(const std::any& sender);
    virtual void closeClick(const std::any& sender) = 0;

    // Queues the switch of the controls for reply playback (true) or back. Any thread.
    void speakerIconWithIsShown(bool isShown);

    // ConversationTextDelegate, on API's threads. The request text is logged and
    // shown in quotes with its first letter capitalised; the response text is
    // neither shown nor logged.
    void updateRequestText(const std::string& text) override;
    void updateResponseText(const std::string& text) override;
    void playResponse(const std::string& mp3) override;

    // At quit, on the main thread, before the audio shuts down: stops forwarding and
    // whatever plays, lets go of `api`, which holds this controller, so the two can
    // go, and deletes the views and the windows it owns: a call still open may keep
    // this object until after the event loop, but nothing of the display or the web
    // engine stays with it. Turns and replies that come later are ignored.
    void shutdown();

    // The conversation client of the latest turn; null before the first use. Any
    // thread.
    std::shared_ptr<API> api() const;
    // The live plot of the microphone, inside waveformView once loaded.
    platform::WaveformPlot* plot() const { return capture_.plot(); }
    std::shared_ptr<platform::AudioPlayer> player() const { return playback_.player(); }

    // "What's on your mind?": what the label says to a user who has not spoken yet.
    static const QString kPromptText;

protected:
    // The rows of the controllers' tables of control states.
    enum class ControlState { listening, idle, speaking };
    struct ControlRow {
        bool microphoneButton;
        bool plot;
        bool listeningAnimation;
    };

    AssistantController(platform::AudioEngine& engine, AssistantHost& host, std::string nibName);

    // Main thread: sets the controls to the controller's row for `state`.
    virtual void setControlsVisibility(ControlState state) = 0;
    // The colour of the request text on the controller's background.
    virtual QColor requestTextColor() const = 0;
    // Deletes the panel's view or the window, at shutdown.
    virtual void unloadViews() = 0;

    // Deleter of the shared controllers: deletes on the main thread.
    static void destroyOnMainThread(AssistantController* controller);
    // The object an action's sender names (a control or a menu item, as QObject*
    // or QWidget*); null for anything else.
    static QObject* senderObject(const std::any& sender);

    // Binds the shared outlets under `root`, gives the buttons their symbolic icons
    // (drawn in `glyphColor`, the microphone's in white) and connects the buttons
    // and menu items found by name to their actions.
    void bindSharedOutlets(QWidget* root, const QColor& glyphColor);
    // Loads a page of the resources into a web view and hides the view; `clear`
    // lets the background under the page show.
    void loadAnimation(platform::WebView* view, const QString& page, bool clear) const;
    // Main thread, at load: the live plot inside waveformView.
    void setupPlot() { capture_.setupPlot(waveformView); }
    // Main thread, at load: true when the engine lists an input device; else the
    // critical "Google Assistant" alert, and false.
    bool checkInputDevice() const;
    // Main thread, at load: the microphone tap, in `format` when given; a format
    // the node refuses falls back to the node's own, so the turns still capture.
    void installMicrophoneTap(std::optional<platform::AudioFormat> format = std::nullopt);

    // Whether a turn may begin: the host's monitor says the internet is reachable,
    // else the "Ondrel Alert" warning. Without a monitor there is nothing to ask,
    // and the turn goes ahead (a turn that cannot connect says so itself). Any
    // thread; off the main thread the alert is queued there.
    bool networkReachable() const;
    // Begins a turn on `turn`: the configuration, forwarding, the engine, the
    // prompt, then the listening controls queued.
    void beginTurn(API& turn);
    // `api`, made first when there is none; null after shutdown. Any thread.
    std::shared_ptr<API> takeApi();
    // A new `api` in place of the last, which is dropped without a word to it;
    // null after shutdown. Any thread.
    std::shared_ptr<API> replaceApi();
    // The label shows the prompt text in `color`; the user is signed out
    // ("logged_in" false, stored at once). Main thread.
    void signOut(const QColor& color);
    // Main thread: a row of the table on the shared controls.
    void showControls(const ControlRow& row);
    bool isForwarding() const { return capture_.isForwarding(); }
    const platform::AudioFormat& nativeFormat() const { return capture_.nativeFormat(); }

    platform::AudioEngine& engine_;
    AssistantHost& host_;

private:
    // CaptureOwner: hands a frame of the turn that listens to its API. Capture thread.
    void sendAudioFrame(const std::int16_t* const* channelData,
                        std::ptrdiff_t frameLength) override;
    // PlaybackOwner: main thread, and playback thread.
    void showSpeakerControls(bool isShown) override;
    void resumeFollowUp() override;

    void queueControls(ControlState state);
    // Main thread.
    void showRequestText(const std::string& text);
    void setSpokenText(const QColor& color, const QString& text);
    std::int32_t volumePercentage() const;

    const std::string nibName_;
    MicrophoneCapture capture_;
    ReplyPlayback playback_;
    mutable std::mutex apiMutex_;  // guards api_ alone
    std::shared_ptr<API> api_;
    std::atomic<bool> shutDown_{false};
};

// Turns the first UTF-16 unit of `text` into its title case (a letter in upper
// case; anything else as it is) and puts the result between double quotes.
QString quotedRequestText(const QString& text);

}  // namespace ondrel
