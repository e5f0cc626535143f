/*
 * Feeds each libFuzzer input through the round-trip check with ConverseRequest as the message
 * type.
 */
#include "fuzz/RoundTrip.h"
#include "protocol/Google_Assistant_Embedded_V1alpha1_ConverseRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ondrel::fuzz::roundTrip<ondrel::Google_Assistant_Embedded_V1alpha1_ConverseRequest>(
        data, size);
}
