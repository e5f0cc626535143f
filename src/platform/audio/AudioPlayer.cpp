#include "platform/audio/AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Log.h"
#include "platform/audio/AudioThread.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/SoundServerSettle.h"

namespace ondrel::platform {

namespace {

// One thread for all players' outputs, made on first use and kept until
// AudioPlayer::shutdownPlayback ends it: players come and go from any thread,
// including this one (a delegate that replaces its player), which a thread per
// player could not join.
AudioThread& playbackThread() {
    static AudioThread* const thread = new AudioThread("ondrel-playback");
    return *thread;
}

}  // namespace

// Everything of one player that the playback thread touches. The sink, its
// device and `context_` exist only on that thread, and the other members are
// touched only there; the flags are atomics because playing() and
// framesRendered() are asked from anywhere.
//
// The sink runs in push mode: the first PCM goes out inside play(), and a 10 ms
// pump tops the sink's buffer up from the decoder. (In pull mode Qt's PulseAudio
// sink asks for the first samples only a period, 20 ms, after the start.)
class AudioPlayer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::vector<std::uint8_t> data, std::unique_ptr<Mp3Decoder> decoder)
        : data_(std::move(data)), decoder_(std::move(decoder)) {}

    // The sessions that may still hold an output, for shutdownPlayback.
    static void registerLive(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(liveMutex());
        std::erase_if(live(), [](const auto& weak) { return weak.expired(); });
        live().push_back(session);
    }

    // On the playback thread, as it ends: every output closes and no delegate
    // hears of it.
    static void finishAllHere() {
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(liveMutex());
            for (const auto& weak : live()) {
                if (auto session = weak.lock()) {
                    open.push_back(std::move(session));
                }
            }
            live().clear();
        }
        for (const auto& session : open) {
            session->delegate_.store(nullptr);
            session->player_.store(nullptr);
            session->closeHere();
        }
    }

    void attach(AudioPlayer* player) { player_.store(player); }
    void setDelegate(AudioPlayerDelegate* delegate) { delegate_.store(delegate); }
    bool playing() const { return playing_.load(); }
    std::int64_t framesRendered() const { return frames_.load(); }

    bool play(AudioError* error) {
        bool ok = false;
        if (!playbackThread().run([&] { ok = playHere(error); })) {
            fail(error, "playback has been shut down");
        }
        return ok;
    }

    void stop() {
        playbackThread().run([this] { stopHere(); });
    }

    // The owner is gone: nothing more reaches the delegate, the output closes.
    void shutdown() {
        delegate_.store(nullptr);
        player_.store(nullptr);
        playbackThread().run([this] { closeHere(); });
    }

    // On the playback thread: the output closes and the session's objects go.
    void closeHere() {
        playing_ = false;
        closed_ = true;
        if (!context_) {
            return;
        }
        if (pump_) {
            // The pump may be the timer whose tick led here: it goes with the
            // context, later.
            pump_->stop();
            pump_ = nullptr;
        }
        if (sink_) {
            sink_->reset();
            delete sink_;
            sink_ = nullptr;
            device_ = nullptr;
            SoundServerSettle::serverAsked();
        }
        // Deferred: this may run inside a call queued on the context itself.
        context_->deleteLater();
        context_ = nullptr;
    }

private:
    static std::mutex& liveMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::weak_ptr<Session>>& live() {
        static std::vector<std::weak_ptr<Session>> sessions;
        return sessions;
    }

    // The reason goes to `error` when the caller takes it, else to the log.
    static void fail(AudioError* error, const std::string& why) {
        if (error) {
            *error = AudioError{why, "The sound could not be played."};
        } else {
            log("Audio player: " + why);
        }
    }

    bool playHere(AudioError* error);
    void stopHere();
    void pumpHere();
    void endHere(const AudioError* error);

    std::vector<std::uint8_t> data_;
    std::unique_ptr<Mp3Decoder> decoder_;
    QObject* context_ = nullptr;  // made by the first play
    bool closed_ = false;
    QAudioSink* sink_ = nullptr;
    QIODevice* device_ = nullptr;  // the sink's, written by the pump
    QTimer* pump_ = nullptr;
    std::vector<std::byte> scratch_;
    bool ending_ = false;    // a finish or decode error is on its way to the delegate
    bool draining_ = false;  // all decoded; the sink is playing out the tail
    std::int64_t framesAtStart_ = 0;
    std::atomic<bool> playing_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<AudioPlayerDelegate*> delegate_{nullptr};
    std::atomic<AudioPlayer*> player_{nullptr};
};

bool AudioPlayer::Session::playHere(AudioError* failure) {
    if (closed_) {
        fail(failure, "the player has been closed");
        return false;
    }
    if (!context_) {
        // Made here rather than moved here: everything of it stays on this thread.
        context_ = new QObject;
    }
    if (playing_) {
        return true;
    }
    const bool resume = sink_ && sink_->state() == QAudio::SuspendedState;
    if (!resume && decoder_->atEnd()) {
        AudioError error;
        auto fresh = Mp3Decoder::create(data_, &error);
        if (!fresh) {
            fail(failure, error.description);
            return false;
        }
        decoder_ = std::move(fresh);
    }
    if (!sink_) {
        const AudioFormat& pcm = decoder_->format();
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(static_cast<int>(pcm.sampleRate()));
        format.setChannelCount(pcm.channelCount());
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            fail(failure, "no output device");
            return false;
        }
        sink_ = new QAudioSink(device, format, context_);
        pump_ = new QTimer(context_);
        pump_->setInterval(10);
        QObject::connect(pump_, &QTimer::timeout, context_, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->pumpHere();
            }
        });
    }
    ending_ = false;
    if (resume) {
        sink_->resume();
    } else {
        draining_ = false;
        framesAtStart_ = frames_;
        device_ = sink_->start();
    }
    if (!device_ || sink_->error() == QAudio::OpenError || sink_->state() == QAudio::StoppedState) {
        fail(failure, "the output did not open (error " + std::to_string(sink_->error()) + ")");
        return false;
    }
    playing_ = true;
    pumpHere();
    pump_->start();
    return true;
}

void AudioPlayer::Session::stopHere() {
    playing_ = false;
    if (sink_) {
        pump_->stop();
        sink_->suspend();
    }
}

void AudioPlayer::Session::pumpHere() {
    if (!playing_ || ending_ || !device_) {
        return;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(decoder_->format().bytesPerFrame());
    for (qsizetype room = sink_->bytesFree(); room >= static_cast<qsizetype>(frameBytes);
         room = sink_->bytesFree()) {
        scratch_.resize(static_cast<std::size_t>(room) / frameBytes * frameBytes);
        std::optional<AudioError> error;
        std::size_t n = decoder_->read(scratch_, error);
        frames_ += static_cast<std::int64_t>(n / frameBytes);
        if (error) {
            if (n > 0) {
                device_->write(reinterpret_cast<const char*>(scratch_.data()),
                               static_cast<qint64>(n));
            }
            ending_ = true;
            // Queued: this may be inside play(), and the delegate may destroy the
            // player.
            playbackThread().post([weak = weak_from_this(), e = *error] {
                if (auto self = weak.lock()) {
                    self->endHere(&e);
                }
            });
            return;
        }
        if (n == 0) {
            // PulseAudio holds back a stream's last samples until its pre-buffer
            // is full, so the tail is pushed out with silence; the end is when
            // the sink has played what was decoded.
            n = scratch_.size();
            std::fill(scratch_.begin(), scratch_.end(), std::byte{0});
            draining_ = true;
        }
        if (device_->write(reinterpret_cast<const char*>(scratch_.data()),
                           static_cast<qint64>(n)) <= 0) {
            break;
        }
    }
    if (draining_) {
        const double rate = decoder_->format().sampleRate();
        const auto decodedUSecs =
            static_cast<qint64>(static_cast<double>(frames_ - framesAtStart_) * 1e6 / rate);
        if (sink_->processedUSecs() >= decodedUSecs) {
            ending_ = true;
            endHere(nullptr);
        }
    }
}

void AudioPlayer::Session::endHere(const AudioError* error) {
    if (!playing_) {
        return;  // stopped in the meantime
    }
    playing_ = false;
    // reset, not stop: stop drains the silence behind the sound first.
    pump_->stop();
    sink_->reset();
    device_ = nullptr;
    AudioPlayerDelegate* delegate = delegate_.load();
    AudioPlayer* player = player_.load();
    if (!delegate || !player) {
        return;
    }
    if (error) {
        delegate->audioPlayerDecodeErrorDidOccurError(*player, *error);
    } else {
        delegate->audioPlayerDidFinishPlayingSuccessfully(*player, true);
    }
}

std::unique_ptr<AudioPlayer> AudioPlayer::createWithContentsOfFile(
    const std::filesystem::path& file, AudioError* error) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) {
            *error =
                AudioError{"cannot read " + file.string() + ": " + f.errorString().toStdString(),
                           "The sound file could not be opened."};
        }
        return nullptr;
    }
    const QByteArray bytes = f.readAll();
    return createWithData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())),
                          error);
}

std::unique_ptr<AudioPlayer> AudioPlayer::createWithData(std::span<const std::uint8_t> data,
                                                         AudioError* error) {
    auto decoder = Mp3Decoder::create(data, error);
    if (!decoder) {
        return nullptr;
    }
    auto session = std::make_shared<Session>(std::vector<std::uint8_t>(data.begin(), data.end()),
                                             std::move(decoder));
    Session::registerLive(session);
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(std::move(session)));
}

void AudioPlayer::shutdownPlayback() {
    // Sessions made from here on find the thread ended and open nothing.
    playbackThread().end([] { Session::finishAllHere(); });
    SoundServerSettle::waitUntilSettled();
}

AudioPlayer::AudioPlayer(std::shared_ptr<Session> session) : session_(std::move(session)) {
    session_->attach(this);
}

AudioPlayer::~AudioPlayer() {
    session_->shutdown();
}

bool AudioPlayer::play(AudioError* error) {
    return session_->play(error);
}

void AudioPlayer::stop() {
    session_->stop();
}

bool AudioPlayer::playing() const {
    return session_->playing();
}

void AudioPlayer::setDelegate(AudioPlayerDelegate* delegate) {
    session_->setDelegate(delegate);
}

std::int64_t AudioPlayer::framesRendered() const {
    return session_->framesRendered();
}

}  // namespace ondrel::platform
