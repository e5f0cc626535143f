#include "assistant/MicrophoneCapture.h"

#include "platform/Log.h"
#include "service/Constants.h"

namespace ondrel {

namespace {

using platform::AudioConverter;
using platform::AudioFormat;

constexpr double kColorStepSeconds = 0.75;

}  // namespace

MicrophoneCapture::MicrophoneCapture(platform::AudioEngine& engine, CaptureOwner& owner)
    : engine_(engine),
      owner_(owner),
      mic_(engine.inputNode()),
      nativeFormat_(mic_ ? mic_->outputFormat() : AudioFormat()),
      desiredFormat_(AudioFormat::SampleFormat::Int16,
                     static_cast<double>(Constants::serviceSampleRate), 1),
      googleColors_{QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow), QColor(Qt::green)} {}

MicrophoneCapture::~MicrophoneCapture() {
    if (mic_ && tap_) {
        mic_->removeTap(tap_);
    }
    if (colorTimer_) {
        colorTimer_->invalidate();
    }
    if (plot_ && !plot_->parent()) {
        delete plot_.data();
    }
}

bool MicrophoneCapture::installTap(std::optional<AudioFormat> format) {
    if (!mic_ || tap_) {
        return tap_ != 0;
    }
    const auto bufferSize = static_cast<std::uint32_t>(Constants::inputTapBufferFrames);
    tap_ = mic_->installTap(bufferSize, format,
                            [this](const platform::PcmBuffer& buffer, std::int64_t time) {
                                onTapWithBuffer(buffer, time);
                            });
    return tap_ != 0;
}

void MicrophoneCapture::onTapWithBuffer(const platform::PcmBuffer& buffer, std::int64_t) {
    if (!converter_) {
        platform::AudioError error;
        converter_ = AudioConverter::create(nativeFormat_, desiredFormat_, &error);
        if (!converter_) {
            platform::log("Conversion error " + error.description);
            return;
        }
    }
    if (!outputBuffer_) {
        outputBuffer_.emplace(desiredFormat_,
                              static_cast<std::uint32_t>(Constants::serviceBufferFrames));
    }
    // The tap's buffer is handed over once per conversion: asked again, the input
    // has nothing more, so no sample is converted twice.
    bool handedOver = false;
    std::optional<platform::AudioError> error;
    const auto status = converter_->convertToBuffer(
        *outputBuffer_, error,
        [&](std::uint32_t, AudioConverter::InputStatus& inputStatus) -> const platform::PcmBuffer* {
            if (handedOver) {
                inputStatus = AudioConverter::InputStatus::NoDataNow;
                return nullptr;
            }
            handedOver = true;
            inputStatus = AudioConverter::InputStatus::HaveData;
            return &buffer;
        });
    if (status == AudioConverter::OutputStatus::Error) {
        platform::log("Conversion error " + (error ? error->description : std::string()));
        return;
    }
    if (const std::int16_t* const* channels = outputBuffer_->int16ChannelData()) {
        owner_.sendAudioFrame(channels, static_cast<std::ptrdiff_t>(outputBuffer_->frameLength()));
    }
}

void MicrophoneCapture::setupPlot(CustomPlot* waveformView) {
    if (waveformView) {
        waveformView->setClickListenerWithH(
            [this](const std::any& event) { owner_.buttonAction(event); });
    }
    if (!plot_) {
        const QRect frame = waveformView ? waveformView->rect() : QRect();
        plot_ = mic_ ? new platform::WaveformPlot(*mic_, frame) : new platform::WaveformPlot();
        if (!mic_) {
            plot_->setGeometry(frame);
        }
    }
    plot_->setShouldFill(true);
    plot_->setShouldMirror(true);
    plot_->setColor(googleColors_[0]);
    plot_->setBackgroundColor(Qt::transparent);
    plot_->setShouldOptimizeForRealtimePlot(true);
    plot_->setPlotType(platform::WaveformPlot::PlotType::Buffer);
    // Clicks on the plot belong to its host, which hands them to the owner.
    plot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (waveformView) {
        plot_->setParent(waveformView);
        plot_->show();
    }
    plot_->setAutoresizesWidth(true);
    if (!colorTimer_) {
        colorTimer_ = platform::Timer::scheduledRepeating(kColorStepSeconds,
                                                          [this] { updatePlotWaveformColor(); });
    }
}

void MicrophoneCapture::updatePlotWaveformColor() {
    if (plot_) {
        plot_->setColor(googleColors_[static_cast<std::size_t>(colorChangingIndex_)]);
    }
    colorChangingIndex_ =
        (colorChangingIndex_ + 1) % static_cast<std::int64_t>(googleColors_.size());
}

}  // namespace ondrel
