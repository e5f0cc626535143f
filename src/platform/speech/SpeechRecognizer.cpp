#include "platform/speech/SpeechRecognizer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/audio/AudioConverter.h"
#include "platform/audio/AudioEngine.h"
#include "platform/speech/PocketSphinxLibrary.h"

namespace ondrel::platform {

namespace {

namespace fs = std::filesystem;

// What the model was trained on; 0.1 s per decoding step.
const AudioFormat kDecoderFormat(AudioFormat::SampleFormat::Int16, 16000, 1);
constexpr std::uint32_t kDecoderBufferFrames = 1600;
constexpr const char* kSearchName = "keyphrases";
// How sure the search must be: at this one flite's voices saying a command are
// found and other speech is not; lower finds more and mistakes more.
constexpr const char* kThreshold = "1e-50";

// Lower case with single spaces, as the dictionary and the search's results spell
// their words.
std::string spokenForm(std::string_view phrase) {
    std::string out;
    bool gap = false;
    for (char c : phrase) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// PocketSphinx ends the whole process on some missing model files (the mixture
// weights) rather than failing, so every file it needs is looked for first.
bool holdsModel(const fs::path& acousticModel, const fs::path& dictionary) {
    std::error_code ignored;
    const auto has = [&](const fs::path& file) { return fs::is_regular_file(file, ignored); };
    for (const char* file : {"mdef", "means", "variances", "transition_matrices", "feat.params"}) {
        if (!has(acousticModel / file)) {
            return false;
        }
    }
    return (has(acousticModel / "sendump") || has(acousticModel / "mixture_weights")) &&
           has(dictionary);
}

}  // namespace

// The decoder and everything the capture thread touches, shared with the tap so
// that a tap call still running when the recogniser goes keeps it alive. `mutex_`
// guards the decoder, the converter and the session; `owner` belongs to the main
// thread alone.
class SpeechRecognizer::Decoder : public std::enable_shared_from_this<Decoder> {
public:
    struct Phrase {
        std::string spoken;
        std::string command;
    };

    Decoder(const PocketSphinxLibrary& ps, ps_decoder_s* decoder)
        : ps_(ps), decoder_(decoder), output_(kDecoderFormat, kDecoderBufferFrames) {}
    ~Decoder() { ps_.ps_free(decoder_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    SpeechRecognizer* owner = nullptr;

    void setCommands(const std::vector<std::string>& commands) {
        std::lock_guard lock(mutex_);
        phrases_.clear();
        std::string list;
        for (const auto& command : commands) {
            std::string spoken = spokenForm(command);
            if (spoken.empty() || !inDictionary(spoken)) {
                log("Speech recognition cannot listen for \"" + command +
                    "\": a word of it is not in the dictionary");
                continue;
            }
            list += spoken + '\n';
            phrases_.push_back({std::move(spoken), command});
        }
        // A search is replaced only between utterances.
        endUtterance();
        searching_ = !phrases_.empty() && setSearch(list);
        if (session_ != 0) {
            startUtterance();
        }
    }

    // A new listening session, which the tap calls of an earlier one do not feed.
    std::uint64_t begin() {
        std::lock_guard lock(mutex_);
        session_ = ++lastSession_;
        converter_.reset();
        refused_.reset();
        endUtterance();
        startUtterance();
        return session_;
    }

    void end() {
        std::lock_guard lock(mutex_);
        session_ = 0;
        endUtterance();
    }

    bool isCurrent(std::uint64_t session) {
        std::lock_guard lock(mutex_);
        return session != 0 && session == session_;
    }

    // A tap buffer of `session`, on the capture thread.
    void hear(const PcmBuffer& buffer, std::uint64_t session) {
        std::vector<std::string> heard;
        {
            std::lock_guard lock(mutex_);
            if (session != session_) {
                return;
            }
            convert(buffer, heard);
        }
        deliver(session, heard);
    }

private:
    void deliver(std::uint64_t session, const std::vector<std::string>& heard) {
        for (const auto& command : heard) {
            Dispatch::mainAsync([weak = weak_from_this(), session, command] {
                const auto decoder = weak.lock();
                if (!decoder || !decoder->owner || !decoder->isCurrent(session)) {
                    return;
                }
                SpeechRecognizer& recognizer = *decoder->owner;
                if (SpeechRecognizerDelegate* delegate = recognizer.delegate()) {
                    delegate->speechRecognizerDidRecognizeCommand(recognizer, command);
                }
            });
        }
    }

    void convert(const PcmBuffer& buffer, std::vector<std::string>& heard) {
        // The device, and with it the capture format, can change between buffers.
        if (!converter_ || converter_->inputFormat() != buffer.format()) {
            converter_.reset();
            AudioError error;
            converter_ = AudioConverter::create(buffer.format(), kDecoderFormat, &error);
            if (!converter_) {
                if (refused_ != buffer.format()) {
                    log("Speech recognition cannot hear " + buffer.format().description() + ": " +
                        error.description);
                    refused_ = buffer.format();
                }
                return;
            }
        }
        bool handedOver = false;
        AudioConverter::OutputStatus status;
        do {
            std::optional<AudioError> error;
            status = converter_->convertToBuffer(
                output_, error,
                [&](std::uint32_t, AudioConverter::InputStatus& input) -> const PcmBuffer* {
                    if (handedOver) {
                        input = AudioConverter::InputStatus::NoDataNow;
                        return nullptr;
                    }
                    handedOver = true;
                    input = AudioConverter::InputStatus::HaveData;
                    return &buffer;
                });
            if (status == AudioConverter::OutputStatus::Error) {
                log("Speech recognition: " + (error ? error->description : std::string()));
                return;
            }
            decode(heard);
        } while (status == AudioConverter::OutputStatus::HaveData);
    }

    void decode(std::vector<std::string>& heard) {
        if (!inUtterance_ || output_.frameLength() == 0) {
            return;
        }
        ps_.ps_process_raw(decoder_, output_.int16ChannelData()[0], output_.frameLength(), 0, 0);
        const char* hypothesis = ps_.ps_get_hyp(decoder_, nullptr);
        if (hypothesis && *hypothesis) {
            commandsIn(hypothesis, heard);
            // Without a new utterance the same detection would be reported again
            // after every later buffer.
            endUtterance();
            startUtterance();
        }
    }

    // The search reports the phrases it found one after another, each spelled as
    // in the list it was given.
    void commandsIn(std::string_view hypothesis, std::vector<std::string>& heard) const {
        while (!hypothesis.empty()) {
            const Phrase* best = nullptr;
            for (const auto& phrase : phrases_) {
                const auto length = phrase.spoken.size();
                if (hypothesis.starts_with(phrase.spoken) &&
                    (hypothesis.size() == length || hypothesis[length] == ' ') &&
                    (!best || length > best->spoken.size())) {
                    best = &phrase;
                }
            }
            std::size_t used = best ? best->spoken.size() : hypothesis.find(' ');
            if (best) {
                heard.push_back(best->command);
            }
            if (used == std::string_view::npos) {
                break;
            }
            hypothesis.remove_prefix(used);
            while (!hypothesis.empty() && hypothesis.front() == ' ') {
                hypothesis.remove_prefix(1);
            }
        }
    }

    bool inDictionary(const std::string& spoken) const {
        std::size_t start = 0;
        while (start < spoken.size()) {
            std::size_t stop = spoken.find(' ', start);
            if (stop == std::string::npos) {
                stop = spoken.size();
            }
            char* pronunciation =
                ps_.ps_lookup_word(decoder_, spoken.substr(start, stop - start).c_str());
            if (!pronunciation) {
                return false;
            }
            std::free(pronunciation);
            start = stop + 1;
        }
        return true;
    }

    // PocketSphinx takes a list of key phrases only from a file: an anonymous one
    // in memory, named through /proc, leaves nothing behind.
    bool setSearch(const std::string& list) {
        const int fd = ::memfd_create("ondrel-keyphrases", MFD_CLOEXEC);
        bool ok =
            fd >= 0 && ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
        if (ok) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            ok = ps_.ps_set_kws(decoder_, kSearchName, path.c_str()) == 0 &&
                 ps_.ps_set_search(decoder_, kSearchName) == 0;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        if (!ok) {
            log("Speech recognition: PocketSphinx refused the commands");
        }
        return ok;
    }

    void startUtterance() {
        if (searching_ && !inUtterance_) {
            inUtterance_ = ps_.ps_start_utt(decoder_) == 0;
        }
    }

    void endUtterance() {
        if (inUtterance_) {
            ps_.ps_end_utt(decoder_);
            inUtterance_ = false;
        }
    }

    const PocketSphinxLibrary& ps_;
    ps_decoder_s* const decoder_;
    std::mutex mutex_;
    std::vector<Phrase> phrases_;
    bool searching_ = false;
    bool inUtterance_ = false;
    std::uint64_t session_ = 0;  // 0: not listening
    std::uint64_t lastSession_ = 0;
    std::unique_ptr<AudioConverter> converter_;
    std::optional<AudioFormat> refused_;
    PcmBuffer output_;
};

fs::path SpeechRecognizer::defaultModelDirectory() {
    return ONDREL_SPEECH_MODEL_DIR;
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(AudioEngine& engine,
                                                           const fs::path& modelDirectory) {
    std::string error;
    const PocketSphinxLibrary* ps = PocketSphinxLibrary::shared(&error);
    if (!ps) {
        log("Speech recognition is not available: " + error);
        return nullptr;
    }
    const std::string acousticModel = (modelDirectory / "en-us").string();
    const std::string dictionary = (modelDirectory / "cmudict-en-us.dict").string();
    if (!holdsModel(acousticModel, dictionary)) {
        log("Speech recognition is not available: no PocketSphinx model in " +
            modelDirectory.string());
        return nullptr;
    }
    // PocketSphinx writes its progress to standard error unless told otherwise.
    cmd_ln_s* config = ps->cmd_ln_init(nullptr, ps->ps_args(), 1, "-hmm", acousticModel.c_str(),
                                       "-dict", dictionary.c_str(), "-kws_threshold", kThreshold,
                                       "-logfn", "/dev/null", static_cast<const char*>(nullptr));
    // The decoder keeps a reference of its own to the configuration.
    ps_decoder_s* decoder = config ? ps->ps_init(config) : nullptr;
    if (config) {
        ps->cmd_ln_free_r(config);
    }
    if (!decoder) {
        log("Speech recognition is not available: PocketSphinx cannot load the model in " +
            modelDirectory.string());
        return nullptr;
    }
    return std::unique_ptr<SpeechRecognizer>(
        new SpeechRecognizer(engine, std::make_shared<Decoder>(*ps, decoder)));
}

SpeechRecognizer::SpeechRecognizer(AudioEngine& engine, std::shared_ptr<Decoder> decoder)
    : engine_(engine), decoder_(std::move(decoder)) {
    decoder_->owner = this;
}

SpeechRecognizer::~SpeechRecognizer() {
    stopListening();
    decoder_->owner = nullptr;
}

void SpeechRecognizer::setCommands(std::vector<std::string> commands) {
    commands_ = std::move(commands);
    decoder_->setCommands(commands_);
}

bool SpeechRecognizer::startListening() {
    if (tap_) {
        return true;
    }
    AudioInputNode& node = *engine_.inputNode();
    // 0.1 s of the capture format per buffer, the decoder's own step.
    const auto frames = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(node.outputFormat().sampleRate() / 10));
    const std::uint64_t session = decoder_->begin();
    tap_ = node.installTap(frames, std::nullopt,
                           [decoder = decoder_, session](const PcmBuffer& buffer, std::int64_t) {
                               decoder->hear(buffer, session);
                           });
    if (!tap_) {
        decoder_->end();
        log("Speech recognition cannot tap the microphone");
        return false;
    }
    if (!engine_.running()) {
        if (!engine_.start()) {
            tap_.remove();
            decoder_->end();
            return false;
        }
        startedEngine_ = true;
    }
    return true;
}

void SpeechRecognizer::stopListening() {
    if (!tap_) {
        return;
    }
    tap_.remove();
    decoder_->end();
    if (startedEngine_) {
        startedEngine_ = false;
        engine_.stop();
    }
}

}  // namespace ondrel::platform
