/*
 * Plays samples into a FIFO at the speed of a real microphone. Both constructors get the speech
 * ready and then call openFifo(), which starts the writing thread only if no error has been set.
 * The thread runs until the destructor sets stop_ or a write fails.
 */
#include "support/MicFeeder.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/SpeechSamples.h"

namespace ondrel::test {

MicFeeder::MicFeeder(const std::string& text, double leadSilence) : lead_(leadSilence) {
    // Without the FIFO there is no point in making speech; openFifo() reports the missing
    // variable.
    if (std::getenv("ONDREL_TEST_MIC_FIFO")) {
        speech_ = espeakSpeech(text, kRate, error_);
    }
    openFifo();
}

MicFeeder::MicFeeder(std::vector<std::int16_t> speech, double leadSilence)
    : lead_(leadSilence), speech_(std::move(speech)) {
    if (speech_.empty()) {
        error_ = "no speech to feed";
    }
    openFifo();
}

void MicFeeder::openFifo() {
    const char* fifo = std::getenv("ONDREL_TEST_MIC_FIFO");
    if (!fifo) {
        error_ = "ONDREL_TEST_MIC_FIFO is not set: run under scripts/test-env";
        return;
    }
    if (!error_.empty()) {
        return;
    }
    // Opening a FIFO for writing would block until someone reads it. With O_NONBLOCK it fails at
    // once when there is no reader, and the test gets a reason.
    fd_ = ::open(fifo, O_WRONLY | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = std::string("cannot open ") + fifo;
        return;
    }
    // Blocking from here on: a full pipe means the source is behind, so wait.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

MicFeeder::~MicFeeder() {
    stop_ = true;
    if (thread_.joinable()) {
        // Joined before the descriptor is closed, as run() still writes to it.
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void MicFeeder::run() {
    using clock = std::chrono::steady_clock;
    constexpr std::size_t kChunk = kRate / 100;  // 10 ms
    const auto leadFrames = static_cast<std::size_t>(lead_ * kRate);
    const std::vector<std::int16_t> silence(kChunk, 0);
    const auto start = clock::now();
    for (std::size_t frame = 0; !stop_; frame += kChunk) {
        const std::int16_t* data = silence.data();
        // A lead of 0.5 s gives 22050 frames, so chunk 50 starts at sample 0 of the speech. The
        // first test also keeps the unsigned subtraction from wrapping, and the second keeps a
        // chunk of 441 samples from reading past the end.
        if (frame >= leadFrames && frame - leadFrames + kChunk <= speech_.size()) {
            data = speech_.data() + (frame - leadFrames);
        }
        if (::write(fd_, data, kChunk * sizeof(std::int16_t)) < 0) {
            return;
        }
        // The target is reckoned from start, not from the last wake-up, so delays do not add up:
        // the first 441 frames end at 10000 microseconds.
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                                  (frame + kChunk) * 1'000'000 / kRate)));
    }
}

}  // namespace ondrel::test
