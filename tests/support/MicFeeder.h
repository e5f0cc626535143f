#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace ondrel::test {

// Feeds the test desktop's virtual microphone (the FIFO named by
// ONDREL_TEST_MIC_FIFO, 44100 Hz mono s16le) in real time: `leadSilence` seconds of
// silence, then the speech (espeak-ng speaking `text`, or samples of the caller's),
// then silence until stopped. The pipe source delivers as fast as it is written, so
// the pacing here is what makes it a microphone; and as with one, what is said
// while nobody records is lost.
class MicFeeder {
public:
    static constexpr int kRate = 44100;

    // `text` goes to espeak-ng through the shell inside single quotes, so it must
    // hold none.
    MicFeeder(const std::string& text, double leadSilence);
    // Feeds `speech`, made elsewhere, at kRate. Empty speech is an error.
    MicFeeder(std::vector<std::int16_t> speech, double leadSilence);
    ~MicFeeder();
    MicFeeder(const MicFeeder&) = delete;
    MicFeeder& operator=(const MicFeeder&) = delete;

    // False, with the reason in error(), when the speech could not be made or the
    // FIFO is missing; the test should then fail with that reason.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Where the speech lies in the fed stream, in seconds from the first sample.
    double speechStart() const { return lead_; }
    double speechEnd() const { return lead_ + static_cast<double>(speech_.size()) / kRate; }

private:
    void openFifo();
    void run();
    // Writes one chunk, or drops it when the pipe is full; false on an error.
    bool writeLive(const char* data, std::size_t size);

    std::string error_;
    double lead_;
    std::vector<std::int16_t> speech_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ondrel::test
