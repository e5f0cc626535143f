#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/protobuf/BytesMessage.h"
#include "platform/protobuf/NameMap.h"

namespace ondrel {

// One piece of the reply audio, in the encoding the request asked for.
class Google_Assistant_Embedded_V1alpha1_AudioOut
    : public platform::protobuf::BytesMessage<Google_Assistant_Embedded_V1alpha1_AudioOut> {
public:
    static std::string_view fullName();
    static const platform::protobuf::NameMap& nameMap();

    const std::string& audioData() const { return _bytes; }
    void setAudioData(std::string value) { _bytes = std::move(value); }
};

}  // namespace ondrel
