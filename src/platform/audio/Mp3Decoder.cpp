/*
 * Feeds a whole MP3 block to libmpg123 once and then pulls 16-bit PCM out of it step by step.
 * create() sets up the handle, reads until the first PCM appears, and passes that PCM, its format
 * and an early format change to the constructor. read() hands out this head first and only then
 * asks the library for more. No data is fed after create(), so the library's request for more
 * input counts as the end of the stream.
 */
#include "platform/audio/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ondrel::platform {

namespace {

AudioError decodeError(const std::string& what) {
    return AudioError{"MP3 decoder: " + what, "The audio could not be decoded."};
}

// Upper bound of the head: 16384 bytes hold 4096 stereo frames of 4 bytes each.
constexpr std::size_t kScratchBytes = 16 * 1024;

// The encoding is not looked at, because create() allows signed 16-bit output only.
AudioFormat formatOf(mpg123_handle* h) {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(h, &rate, &channels, &encoding);
    return AudioFormat(AudioFormat::SampleFormat::Int16, static_cast<double>(rate), channels);
}

// A change of rate or channel count in mid-stream cannot be played on the open
// output; what has been decoded before it still plays.
AudioError changedFormat() {
    return decodeError("the stream changes format in mid-stream");
}

}  // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::create(std::span<const std::uint8_t> data,
                                               AudioError* error) {
    // The null result is what signals failure; the reason is stored only if the caller passed an
    // `error`.
    auto fail = [error](const std::string& why) -> std::unique_ptr<Mp3Decoder> {
        if (error) {
            *error = decodeError(why);
        }
        return nullptr;
    };
#if MPG123_API_VERSION < 46
    // Before API 46 the library needs one global init ahead of the first handle; call_once keeps
    // simultaneous create() calls from racing on it.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
#endif
    int code = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &code);
    if (!h) {
        return fail(mpg123_plain_strerror(code));
    }
    // Frees the handle on every failing return; release() at the successful one passes that duty
    // to the decoder's destructor.
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(h, [](mpg123_handle* p) {
        mpg123_close(p);
        mpg123_delete(p);
    });
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Always signed 16-bit, whatever the rate and channel count.
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(h) != MPG123_OK) {
        return fail(mpg123_strerror(h));
    }
    if (data.empty()) {
        return fail("no data");
    }
    if (mpg123_feed(h, data.data(), data.size()) != MPG123_OK) {
        return fail(mpg123_strerror(h));
    }

    // Decode until the first PCM arrives. All data is fed, so "need more" before
    // any PCM means there was no frame in it.
    std::vector<std::byte> head(kScratchBytes);
    // Stays empty until the library announces a format, which it does before the PCM in that
    // format is accepted below.
    std::optional<AudioFormat> format;
    for (;;) {
        std::size_t done = 0;
        code = mpg123_read(h, reinterpret_cast<unsigned char*>(head.data()), head.size(), &done);
        // PCM first: a read can end with the PCM of one format and the news of the
        // next at once (a short stream followed by one at another rate).
        if (done > 0 && format) {
            // Cut to what was really decoded, since read() takes head_.size() as the end of the
            // head.
            head.resize(done);
            std::optional<AudioError> pending;
            // A notice that repeats the same format is ignored; 44100 Hz followed by 48000 Hz
            // leaves a pending error.
            if (code == MPG123_NEW_FORMAT && formatOf(h) != *format) {
                pending = changedFormat();
            }
            // A pending error ends the stream too, so read() never pulls PCM of the second format
            // from the handle.
            const bool ended = code == MPG123_NEED_MORE || code == MPG123_DONE || pending;
            return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(
                handle.release(), *format, std::move(head), ended, std::move(pending)));
        }
        if (code == MPG123_NEW_FORMAT) {
            format = formatOf(h);
            continue;
        }
        if (code == MPG123_NEED_MORE || code == MPG123_DONE) {
            return fail("no decodable MP3 frame in " + std::to_string(data.size()) + " bytes");
        }
        if (code != MPG123_OK) {
            return fail(mpg123_strerror(h));
        }
    }
}

// Takes ownership of the handle, which the destructor closes and deletes.
Mp3Decoder::Mp3Decoder(mpg123_handle_struct* handle, AudioFormat format,
                       std::vector<std::byte> head, bool ended,
                       std::optional<AudioError> pendingError)
    : handle_(handle),
      format_(format),
      head_(std::move(head)),
      ended_(ended),
      pendingError_(std::move(pendingError)) {}

Mp3Decoder::~Mp3Decoder() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
}

std::size_t Mp3Decoder::read(std::span<std::byte> out, std::optional<AudioError>& error) {
    error.reset();
    const std::size_t frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
    // Rounds down to whole frames: at 4 bytes per frame, room for 10 bytes becomes 8, and room for
    // 3 gives a read of 0 bytes.
    out = out.first(out.size() / frameBytes * frameBytes);
    std::size_t written = 0;
    if (headOffset_ < head_.size()) {
        const std::size_t n = std::min(out.size(), head_.size() - headOffset_);
        std::memcpy(out.data(), head_.data() + headOffset_, n);
        headOffset_ += n;
        written += n;
    }
    // The error met in create() waits until the whole head is handed out and is reported once. The
    // reset() matters: a moved-from optional still holds a value, which would keep atEnd() false.
    if (headOffset_ == head_.size() && pendingError_) {
        error = std::move(pendingError_);
        pendingError_.reset();
        return written;
    }
    // Fills whatever room the head left, so one call can return head bytes and newly decoded ones
    // together.
    while (written < out.size() && !ended_) {
        std::size_t done = 0;
        const int code =
            mpg123_read(handle_, reinterpret_cast<unsigned char*>(out.data() + written),
                        out.size() - written, &done);
        // Counted before the code is examined, so PCM that arrives along with an end or an error
        // is kept.
        written += done;
        if (code == MPG123_NEED_MORE || code == MPG123_DONE) {
            ended_ = true;
        } else if (code == MPG123_NEW_FORMAT) {
            if (formatOf(handle_) != format_) {
                ended_ = true;
                error = changedFormat();
            }
        } else if (code != MPG123_OK) {
            ended_ = true;
            error = decodeError(mpg123_strerror(handle_));
        }
    }
    return written;
}

}  // namespace ondrel::platform
