#pragma once

#include <QColor>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "assistant/CaptureOwner.h"
#include "assistant/CustomPlot.h"
#include "platform/Timer.h"
#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioTap.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/gui/WaveformPlot.h"

namespace ondrel {

// The microphone side that both assistant controllers share: a tap on the audio
// engine's input node whose buffers are converted to the service format (16-bit
// mono, 16000 Hz, at most 1600 frames per buffer) and handed to the owner for its
// turn, and the live plot of the microphone inside the owner's waveform view,
// stepping through four colours every 0.75 seconds.
//
// Both controllers tap the one shared engine, so every capture reaches both taps;
// each hands frames to its owner only while the owner's own turn listens, which
// the owner says with startForwarding and stopForwarding. The plot shows the
// microphone whoever listens.
//
// Threads: construction, destruction, installTap, setupPlot and
// updatePlotWaveformColor on the main thread; startForwarding, stopForwarding and
// isListening on any thread; onTapWithBuffer on the engine's capture thread, which
// alone touches the converter and the output buffer (made there on the first
// buffer, reused for every later one). The engine delivers one buffer at a time,
// so they need no lock.
class MicrophoneCapture {
public:
    MicrophoneCapture(platform::AudioEngine& engine, CaptureOwner& owner);
    // Removes the tap, waiting for a call of it in progress, so nothing of this
    // object runs afterwards; the waveform view's clicks and the colour timer stop
    // reaching it too.
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture&) = delete;
    MicrophoneCapture& operator=(const MicrophoneCapture&) = delete;

    // Taps the input node once, with 4410-frame buffers, in `format` when given
    // (the assistant window passes nativeFormat) or else in the node's own
    // format. False when there is no node, or the node refuses the format (it says
    // why in one log line).
    bool installTap(std::optional<platform::AudioFormat> format = std::nullopt);

    // The owner's turn listens: frames converted from now on go to the owner
    // (sendAudioFrame), and the conversion starts afresh, so nothing of an earlier
    // turn opens this one. The owner's startListening calls it before it starts
    // the engine. Any thread.
    void startForwarding();
    // The owner's turn no longer listens: frames converted from now on are not
    // handed over. The owner's stopListening calls it after it has stopped the
    // engine, which waits for a buffer being converted, so no frame follows it.
    // Any thread.
    void stopForwarding();
    // Between startForwarding and stopForwarding: the owner's own turn listens.
    // Any thread.
    bool isForwarding() const { return forwarding_; }

    // While forwarding: converts one tap buffer, in the format it comes in, and
    // hands the owner every output buffer it fills (more than one for a capture
    // below 44.1 kHz). A buffer that does not convert is dropped with one
    // "Conversion error " line. The first buffer of a capture (sampleTime 0)
    // starts the conversion afresh.
    void onTapWithBuffer(const platform::PcmBuffer& buffer, std::int64_t sampleTime);

    // Gives `waveformView` its click listener (the owner's buttonAction), makes and
    // styles the live plot of `mic` inside it and starts the colour timer. Once.
    void setupPlot(CustomPlot* waveformView);

    // The colour timer's step: the plot takes googleColors[colorChangingIndex],
    // and the index moves on, wrapping after the last colour.
    void updatePlotWaveformColor();

    // The shared engine runs: true for every owner at once.
    bool isListening() const { return engine_.running(); }

    platform::AudioInputNode* mic() const { return mic_; }
    const platform::AudioFormat& nativeFormat() const { return nativeFormat_; }
    const platform::AudioFormat& desiredFormat() const { return desiredFormat_; }
    // Made by the first tap buffer (and made again when the buffers' format
    // changes); read them only while no buffer is converted.
    const platform::AudioConverter* converter() const { return converter_.get(); }
    const platform::PcmBuffer* outputBuffer() const {
        return outputBuffer_ ? &*outputBuffer_ : nullptr;
    }
    platform::WaveformPlot* plot() const { return plot_; }
    const std::array<QColor, 4>& googleColors() const { return googleColors_; }
    std::int64_t colorChangingIndex() const { return colorChangingIndex_; }

private:
    platform::AudioEngine& engine_;
    CaptureOwner& owner_;
    platform::AudioInputNode* mic_;
    const platform::AudioFormat nativeFormat_;
    const platform::AudioFormat desiredFormat_;
    std::unique_ptr<platform::AudioConverter> converter_;
    std::optional<platform::PcmBuffer> outputBuffer_;
    std::atomic<bool> forwarding_{false};
    std::atomic<bool> freshTurn_{false};  // the next buffer starts the conversion afresh
    QPointer<platform::WaveformPlot> plot_;
    const std::array<QColor, 4> googleColors_;
    std::int64_t colorChangingIndex_ = 1;
    std::shared_ptr<platform::Timer> colorTimer_;
    // What the click listener and the colour timer hold of this object: they
    // reach it only while this lives (both run on the main thread, where it goes).
    std::shared_ptr<MicrophoneCapture*> self_;
    platform::AudioTap tap_;
};

}  // namespace ondrel
