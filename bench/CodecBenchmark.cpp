// The message codec against libprotobuf's generated code for the same schema, on
// the messages a conversation turn sends and receives most.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ondrel_reference/embedded_assistant.pb.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseResponse.h"

namespace {

namespace ref = google::assistant::embedded::v1alpha1;
using Request = ondrel::Google_Assistant_Embedded_V1alpha1_ConverseRequest;
using Config = ondrel::Google_Assistant_Embedded_V1alpha1_ConverseConfig;
using AudioIn = ondrel::Google_Assistant_Embedded_V1alpha1_AudioInConfig;
using AudioOutConfig = ondrel::Google_Assistant_Embedded_V1alpha1_AudioOutConfig;
using State = ondrel::Google_Assistant_Embedded_V1alpha1_ConverseState;
using Response = ondrel::Google_Assistant_Embedded_V1alpha1_ConverseResponse;
using Result = ondrel::Google_Assistant_Embedded_V1alpha1_ConverseResult;
using AudioOut = ondrel::Google_Assistant_Embedded_V1alpha1_AudioOut;

// Fills a string of the given size with a repeatable byte sequence, so both codecs get the same
// payload on every run. A size of 0 gives an empty string.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The cast keeps the low eight bits: i = 0, 1, 8 and 9 give 7, 38, 255 and 286, the last
    // stored as 30. As 31 is odd, 256 bytes in a row are all different before the sequence
    // repeats.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 31 + 7);
    return bytes;
}

// 0.1 s of 16-bit mono audio at 16 kHz: one microphone frame.
const std::string& microphoneFrame() {
    // 0.1 s at 16000 samples a second is 1600 samples, or 3200 bytes at two bytes each. The static
    // is filled on the first call, and later calls return a reference to the same string.
    static const std::string frame = pattern(3200);
    return frame;
}

// One state blob serves both config builders and the result response, so a change of its size
// reaches both sides of each comparison.
const std::string& conversationState() {
    static const std::string state = pattern(96);
    return state;
}

// Must set the same fields to the same values as referenceConfigRequest; otherwise the two config
// encoders are timed on different messages. Each nested message is filled before it is handed to
// its parent.
Config ourConfig() {
    AudioIn in;
    in.setEncoding(AudioIn::Encoding::linear16);
    in.setSampleRateHertz(16000);
    AudioOutConfig out;
    out.setEncoding(AudioOutConfig::Encoding::mp3);
    out.setSampleRateHertz(16000);
    out.setVolumePercentage(80);
    State state;
    state.setConversationState(conversationState());
    Config config;
    config.setAudioInConfig(in);
    config.setAudioOutConfig(out);
    config.setConverseState(state);
    return config;
}

// The libprotobuf twin of ourConfig. Each mutable_ accessor creates its nested message on first
// use and returns that same one afterwards, so the repeated calls below add fields to one message.
ref::ConverseRequest referenceConfigRequest() {
    ref::ConverseRequest request;
    auto* config = request.mutable_config();
    config->mutable_audio_in_config()->set_encoding(ref::AudioInConfig::LINEAR16);
    config->mutable_audio_in_config()->set_sample_rate_hertz(16000);
    config->mutable_audio_out_config()->set_encoding(ref::AudioOutConfig::MP3);
    config->mutable_audio_out_config()->set_sample_rate_hertz(16000);
    config->mutable_audio_out_config()->set_volume_percentage(80);
    config->mutable_converse_state()->set_conversation_state(conversationState());
    return request;
}

// libprotobuf encodes the input for both decoders, so they read identical bytes and ours is timed
// on bytes it did not write itself.
std::string audioResponseBytes() {
    ref::ConverseResponse response;
    response.mutable_audio_out()->set_audio_data(pattern(4096));
    return response.SerializeAsString();
}

// Several short fields of mixed types, where audioResponseBytes has one long one: here the
// decoding of tags and lengths weighs more than the copying of bytes.
std::string resultResponseBytes() {
    ref::ConverseResponse response;
    auto* result = response.mutable_result();
    result->set_spoken_request_text("what is the weather like in Lisbon tomorrow");
    result->set_spoken_response_text("Tomorrow in Lisbon it will be sunny, with a high of 24.");
    result->set_conversation_state(conversationState());
    result->set_microphone_mode(ref::ConverseResult::DIALOG_FOLLOW_ON);
    result->set_volume_percentage(80);
    return response.SerializeAsString();
}

// With --benchmark_repetitions, the fastest run is the one least disturbed by
// whatever else the machine was doing, so it is the figure to compare.
double fastest(const std::vector<double>& runs) {
    // Needs at least one run, since the end iterator of an empty vector must not be dereferenced.
    // Runs of 5.1, 4.8 and 5.0 give 4.8.
    return *std::min_element(runs.begin(), runs.end());
}

void EncodeAudioRequest_ondrel(benchmark::State& state) {
    Request request;
    request.setAudioIn(microphoneFrame());
    for (auto _ : state) {
        // The request is filled once, before the loop. The output string is made afresh in each
        // pass, so its allocation and release are part of the time, as they are in the libprotobuf
        // twin.
        std::string bytes = request.serializedBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void EncodeAudioRequest_libprotobuf(benchmark::State& state) {
    ref::ConverseRequest request;
    request.set_audio_in(microphoneFrame());
    for (auto _ : state) {
        std::string bytes = request.SerializeAsString();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void DecodeAudioResponse_ondrel(benchmark::State& state) {
    const std::string bytes = audioResponseBytes();
    for (auto _ : state) {
        // The response is built and destroyed inside the loop, so the cost of its storage counts
        // as well as the parsing.
        const Response response = Response::parse(bytes);
        benchmark::DoNotOptimize(response.audioOut().audioData().data());
    }
}

void DecodeAudioResponse_libprotobuf(benchmark::State& state) {
    const std::string bytes = audioResponseBytes();
    for (auto _ : state) {
        // Declared inside the loop to match the fresh object on our side. A reused message would
        // keep its buffers between parses and tilt the comparison towards libprotobuf.
        ref::ConverseResponse response;
        if (!response.ParseFromString(bytes))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(response.audio_out().audio_data().data());
    }
}

void EncodeConfigRequest_ondrel(benchmark::State& state) {
    Request request;
    // The nested config is assembled before timing starts, so the loop measures serialization
    // alone.
    request.setConfig(ourConfig());
    for (auto _ : state) {
        std::string bytes = request.serializedBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void EncodeConfigRequest_libprotobuf(benchmark::State& state) {
    const ref::ConverseRequest request = referenceConfigRequest();
    for (auto _ : state) {
        std::string bytes = request.SerializeAsString();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void DecodeResultResponse_ondrel(benchmark::State& state) {
    const std::string bytes = resultResponseBytes();
    for (auto _ : state) {
        const Response response = Response::parse(bytes);
        benchmark::DoNotOptimize(response.result().spokenRequestText().data());
    }
}

void DecodeResultResponse_libprotobuf(benchmark::State& state) {
    const std::string bytes = resultResponseBytes();
    for (auto _ : state) {
        ref::ConverseResponse response;
        if (!response.ParseFromString(bytes))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(response.result().spoken_request_text().data());
    }
}

// Each codec's entry is followed by its libprotobuf counterpart, so the two figures to compare
// stand next to each other in the report.
BENCHMARK(EncodeAudioRequest_ondrel)->ComputeStatistics("min", fastest);
BENCHMARK(EncodeAudioRequest_libprotobuf)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeAudioResponse_ondrel)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeAudioResponse_libprotobuf)->ComputeStatistics("min", fastest);
BENCHMARK(EncodeConfigRequest_ondrel)->ComputeStatistics("min", fastest);
BENCHMARK(EncodeConfigRequest_libprotobuf)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeResultResponse_ondrel)->ComputeStatistics("min", fastest);
BENCHMARK(DecodeResultResponse_libprotobuf)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
