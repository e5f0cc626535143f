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
      googleColors_{QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow), QColor(Qt::green)},
      self_(std::make_shared<MicrophoneCapture*>(this)) {}

MicrophoneCapture::~MicrophoneCapture() {
    tap_.remove();
    self_.reset();
    if (colorTimer_) {
        colorTimer_->invalidate();
    }
    if (plot_ && !plot_->parent()) {
        delete plot_.data();
    }
}

bool MicrophoneCapture::installTap(std::optional<AudioFormat> format) {
    if (!mic_ || tap_) {
        return static_cast<bool>(tap_);
    }
    const auto bufferSize = static_cast<std::uint32_t>(Constants::inputTapBufferFrames);
    // `this` is safe here: removing the tap waits for a call in progress.
    tap_ = mic_->installTap(bufferSize, format,
                            [this](const platform::PcmBuffer& buffer, std::int64_t time) {
                                onTapWithBuffer(buffer, time);
                            });
    return static_cast<bool>(tap_);
}

void MicrophoneCapture::startForwarding() {
    freshTurn_ = true;
    forwarding_ = true;
}

void MicrophoneCapture::stopForwarding() {
    forwarding_ = false;
}

void MicrophoneCapture::onTapWithBuffer(const platform::PcmBuffer& buffer,
                                        std::int64_t sampleTime) {
    if (!forwarding_) {
        return;
    }
    const bool fresh = freshTurn_.exchange(false) || sampleTime == 0;
    // The converter follows the buffers: a device switch may change their format.
    if (!converter_ || converter_->inputFormat() != buffer.format()) {
        platform::AudioError error;
        converter_ = AudioConverter::create(buffer.format(), desiredFormat_, &error);
        if (!converter_) {
            platform::log("Conversion error " + error.description);
            return;
        }
    } else if (fresh) {
        converter_->reset();
    }
    if (!outputBuffer_) {
        outputBuffer_.emplace(desiredFormat_,
                              static_cast<std::uint32_t>(Constants::serviceBufferFrames));
    }
    // The tap's buffer is handed over once: asked again, the input has nothing
    // more, so no sample is converted twice. Below 44.1 kHz one tap buffer fills
    // more than one output buffer, so the conversion runs until the converter has
    // taken all of it; what stays in the resampler comes out with the next buffer.
    bool handedOver = false;
    auto input = [&](std::uint32_t,
                     AudioConverter::InputStatus& inputStatus) -> const platform::PcmBuffer* {
        if (handedOver) {
            inputStatus = AudioConverter::InputStatus::NoDataNow;
            return nullptr;
        }
        handedOver = true;
        inputStatus = AudioConverter::InputStatus::HaveData;
        return &buffer;
    };
    do {
        std::optional<platform::AudioError> error;
        const auto status = converter_->convertToBuffer(*outputBuffer_, error, input);
        if (status == AudioConverter::OutputStatus::Error) {
            platform::log("Conversion error " + (error ? error->description : std::string()));
        }
        // What earlier input gave before an error still belongs to the turn.
        const std::int16_t* const* channels = outputBuffer_->int16ChannelData();
        if (channels && outputBuffer_->frameLength() > 0 && forwarding_) {
            owner_.sendAudioFrame(channels,
                                  static_cast<std::ptrdiff_t>(outputBuffer_->frameLength()));
        }
        if (status == AudioConverter::OutputStatus::Error) {
            return;
        }
    } while (!handedOver || converter_->hasUnusedInput());
}

void MicrophoneCapture::setupPlot(CustomPlot* waveformView) {
    const std::weak_ptr<MicrophoneCapture*> self = self_;
    if (waveformView) {
        waveformView->setClickListenerWithH([self](const std::any& event) {
            if (const auto capture = self.lock()) {
                (*capture)->owner_.buttonAction(event);
            }
        });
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
        colorTimer_ = platform::Timer::scheduledRepeating(kColorStepSeconds, [self] {
            if (const auto capture = self.lock()) {
                (*capture)->updatePlotWaveformColor();
            }
        });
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
