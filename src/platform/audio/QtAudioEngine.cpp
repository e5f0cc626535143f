/*
 * Captures sound from an input device through Qt and passes the bytes on to a set of taps. The
 * engine's control calls forward to one Capture, which hands work on the source to its own thread:
 * run() where the caller needs the result, post() where it does not. On that thread startHere()
 * makes a source and a writer; the source writes into the writer, which pushes into the taps. The
 * methods ending in Here belong to that thread alone. Once shutdown() has begun, start() fails for
 * good.
 */
#include "platform/audio/QtAudioEngine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/Log.h"
#include "platform/audio/AudioTapSet.h"
#include "platform/audio/AudioThread.h"
#include "platform/audio/SoundServerSettle.h"

namespace ondrel::platform {

namespace {

// The rate the rest of the program thinks in; the device resamples when it runs
// at another.
constexpr int kPreferredRate = 44100;

AudioFormat toAudioFormat(const QAudioFormat& f) {
    AudioFormat::SampleFormat type = AudioFormat::SampleFormat::Int16;
    switch (f.sampleFormat()) {
        case QAudioFormat::UInt8:
            type = AudioFormat::SampleFormat::UInt8;
            break;
        case QAudioFormat::Int16:
            type = AudioFormat::SampleFormat::Int16;
            break;
        case QAudioFormat::Int32:
            type = AudioFormat::SampleFormat::Int32;
            break;
        case QAudioFormat::Float:
            type = AudioFormat::SampleFormat::Float32;
            break;
        default:
            // A sample type without a counterpart gives a default-made format; startHere() tests
            // the converted format with isValid() before it makes a source.
            return {};
    }
    return AudioFormat(type, f.sampleRate(), f.channelCount());
}

// Tries 16-bit samples at kPreferredRate with the device's own channel count, then in mono, and
// otherwise takes what the device prefers. For a device preferring 48000 Hz stereo the order is
// 44100 stereo, 44100 mono, 48000 stereo.
QAudioFormat captureFormatFor(const QAudioDevice& device) {
    const QAudioFormat preferred = device.preferredFormat();
    for (int channels : {preferred.channelCount(), 1}) {
        QAudioFormat f;
        f.setSampleRate(kPreferredRate);
        // An unset preferred format has no positive channel count and is asked for as mono.
        f.setChannelCount(channels > 0 ? channels : 1);
        f.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(f)) {
            return f;
        }
    }
    return preferred;
}

AudioDevice toAudioDevice(const QAudioDevice& d) {
    return AudioDevice{
        d.id().toStdString(), d.description().toStdString(),
        d.mode() == QAudioDevice::Output ? AudioDevice::Mode::Output : AudioDevice::Mode::Input};
}

// What the source writes into: straight on to the taps.
class TapWriter final : public QIODevice {
public:
    TapWriter(AudioTapSet& taps, QObject* parent) : QIODevice(parent), taps_(taps) {}

protected:
    // Nothing can be read from this device; QIODevice only requires the override.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        taps_.push(
            std::span(reinterpret_cast<const std::byte*>(data), static_cast<std::size_t>(length)));
        // Reports every byte as taken, so the source has nothing left over to write again.
        return length;
    }

private:
    AudioTapSet& taps_;
};

}  // namespace

// Owns the capture thread and everything on it. The QAudioSource is made, started,
// stopped and deleted only on that thread; the other members are guarded by
// `mutex_`, held only around each access.
class QtAudioEngine::Capture final : public AudioInputNode {
public:
    // The thread already runs when the body starts, but no work has been queued on it yet, so the
    // members can be set here without the lock.
    Capture() : taps_(AudioTapSet::create(AudioFormat())), thread_("ondrel-capture") {
        device_ = QMediaDevices::defaultAudioInput();
        SoundServerSettle::serverAsked();
        format_ = captureFormatFor(device_);
        taps_->setFormat(toAudioFormat(format_));
    }

    // Must end the thread while all members still exist: those declared after thread_ are
    // destroyed before it, and stopHere() uses them.
    ~Capture() override { shutdown(); }

    bool start() {
        bool ok = false;
        // Two ways to fail: run() is false when the thread is being ended, while `ok` is false
        // when the capture itself could not start.
        if (!thread_.run([&] { ok = startHere(); })) {
            log("Audio engine: shut down, capture does not start");
            return false;
        }
        return ok;
    }

    // From another thread this returns after the source is deleted, or at once if the thread is
    // being ended. On the capture thread it returns with the capture still running, and the source
    // goes once the current call has unwound.
    void stop() {
        if (thread_.isCurrent()) {
            // Inside a tap: the source is in the middle of writing to us.
            thread_.post([this] { stopHere(); });
            return;
        }
        thread_.run([this] { stopHere(); });
    }

    void shutdown() {
        thread_.end([this] { stopHere(); });
        // Comes after the thread has ended, because stopHere() can still call serverAsked() on it.
        SoundServerSettle::waitUntilSettled();
    }

    bool running() const { return running_.load(); }

    AudioFormat outputFormat() const override { return taps_->format(); }

    AudioTap installTap(std::uint32_t bufferSize, std::optional<AudioFormat> format,
                        TapBlock block) override {
        return taps_->install(bufferSize, format, std::move(block));
    }

    double volume() const override {
        std::lock_guard lock(mutex_);
        return volume_;
    }

    void setVolume(double volume) override {
        // Clamped before it is stored, so volume() returns what the source is given: 1.5 becomes
        // 1.0.
        volume = std::clamp(volume, 0.0, 1.0);
        {
            std::lock_guard lock(mutex_);
            volume_ = volume;
        }
        // Changes a source that is already open; without one, the stored value is picked up by the
        // next startHere().
        thread_.post([this, volume] {
            if (source_) {
                source_->setVolume(volume);
            }
        });
    }

    bool setDevice(const AudioDevice& device) override {
        if (device.mode != AudioDevice::Mode::Input) {
            return false;
        }
        // Stays null if no input present now has the wanted id.
        QAudioDevice found;
        for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
            if (d.id().toStdString() == device.id) {
                found = d;
            }
        }
        if (found.isNull()) {
            return false;
        }
        bool ok = true;
        // Done as one piece of work on the capture thread, so no start or stop can slip in
        // between. If nothing was running, only the choice is stored and the call succeeds; if the
        // restart fails, the new device stays chosen and capture stays stopped.
        const bool ran = thread_.run([&] {
            const bool wasRunning = running_;
            stopHere();
            {
                std::lock_guard lock(mutex_);
                device_ = found;
                format_ = captureFormatFor(found);
            }
            // Follows stopHere(), so no chunk in the old layout is pushed under the new format.
            taps_->setFormat(toAudioFormat(format_));
            if (wasRunning) {
                ok = startHere();
            }
        });
        return ran && ok;
    }

private:
    bool startHere() {
        if (running_) {
            return true;
        }
        // What a capture that failed on its own left behind.
        stopHere();
        QAudioDevice device;
        QAudioFormat format;
        double volume;
        {
            // Copies the settings, so the lock is not held while Qt opens the device.
            std::lock_guard lock(mutex_);
            device = device_;
            format = format_;
            volume = volume_;
        }
        if (device.isNull()) {
            log("Audio engine: no input device to capture from");
            return false;
        }
        if (!format.isValid() || !toAudioFormat(format).isValid()) {
            log("Audio engine: " + device.description().toStdString() + " offers no usable format");
            return false;
        }
        // Done before the new source exists, when nothing can be pushing into the taps.
        taps_->reset();
        source_ = new QAudioSource(device, format, thread_.context());
        source_->setVolume(volume);
        // A capture can end on its own: the device goes, the sound server ends.
        QObject::connect(source_, &QAudioSource::stateChanged, thread_.context(),
                         [this, source = source_,
                          name = device.description().toStdString()](QAudio::State state) {
                             // The error test tells a failure from a stop that was asked for, and
                             // the pointer test ignores a source that is no longer the current
                             // one.
                             if (state == QAudio::StoppedState && source == source_ &&
                                 source->error() != QAudio::NoError) {
                                 failedHere(source, name);
                             }
                         });
        writer_ = new TapWriter(*taps_, source_);
        // A QIODevice accepts writes only when open, so this has to precede start().
        writer_->open(QIODevice::WriteOnly);
        source_->start(writer_);
        // start() returns no result here, so the error is read back. running_ is still false, so a
        // state change raised during start() makes failedHere() return at once and the failure is
        // logged only here.
        if (source_->error() != QAudio::NoError) {
            log("Audio engine: capture from " + device.description().toStdString() +
                " did not start (error " + std::to_string(source_->error()) + ")");
            stopHere();
            return false;
        }
        running_ = true;
        return true;
    }

    void failedHere(QAudioSource* source, const std::string& device) {
        // Lets one report through for each running capture; a repeated one, or one from a failed
        // start, ends here.
        if (!running_.exchange(false)) {
            return;
        }
        log("Audio engine: capture from " + device + " failed (error " +
            std::to_string(source->error()) + "), the engine has stopped");
        // Not inside the source's own signal; and only if no new capture has
        // replaced it by then.
        thread_.post([this, source] {
            // The pointer is compared but not followed, since the source may have been deleted
            // before this runs.
            if (source_ == source) {
                stopHere();
            }
        });
    }

    // Can be called in any state; without a source it only clears running_.
    void stopHere() {
        // Cleared before stop(), so that failedHere() does not treat a state change raised by
        // stopping as a failure.
        running_ = false;
        if (source_) {
            source_->stop();
            delete source_;  // and its writer
            // Work posted by setVolume() checks this pointer and skips a source that is gone.
            source_ = nullptr;
            writer_ = nullptr;
            SoundServerSettle::serverAsked();
        }
    }

    // Declared before thread_ and so destroyed after it.
    std::shared_ptr<AudioTapSet> taps_;
    AudioThread thread_;
    QAudioSource* source_ = nullptr;  // capture thread only, as is its writer
    TapWriter* writer_ = nullptr;
    // Written on the capture thread, but atomic because running() reads it from other threads.
    std::atomic<bool> running_{false};

    mutable std::mutex mutex_;
    QAudioDevice device_;
    QAudioFormat format_;
    double volume_ = 1.0;
};

QtAudioEngine::QtAudioEngine() : capture_(std::make_unique<Capture>()) {}
// Defaulted here, where Capture is a complete type, as unique_ptr needs to delete it.
QtAudioEngine::~QtAudioEngine() = default;

bool QtAudioEngine::start() {
    return capture_->start();
}

void QtAudioEngine::stop() {
    capture_->stop();
}

void QtAudioEngine::shutdown() {
    capture_->shutdown();
}

bool QtAudioEngine::running() const {
    return capture_->running();
}

// The node belongs to the engine, so the pointer must not be used after the engine is destroyed.
AudioInputNode* QtAudioEngine::inputNode() {
    return capture_.get();
}

std::vector<AudioDevice> QtAudioEngine::inputDevices() const {
    std::vector<AudioDevice> devices;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        devices.push_back(toAudioDevice(d));
    }
    return devices;
}

std::optional<AudioDevice> QtAudioEngine::currentInputDevice() const {
    const QAudioDevice d = QMediaDevices::defaultAudioInput();
    // Qt's null device, meaning there is no default input, becomes an empty optional.
    return d.isNull() ? std::nullopt : std::optional(toAudioDevice(d));
}

std::optional<AudioDevice> QtAudioEngine::currentOutputDevice() const {
    const QAudioDevice d = QMediaDevices::defaultAudioOutput();
    return d.isNull() ? std::nullopt : std::optional(toAudioDevice(d));
}

}  // namespace ondrel::platform
