#pragma once

#include <google/protobuf/any.pb.h>

namespace ondrel::platform::protobuf {

// The well-known google.protobuf.Any, libprotobuf's own type. A detail is carried
// packed and never unpacked here.
using Any = google::protobuf::Any;

// Two Any values are equal when they name the same type and carry the same bytes.
inline bool anyEquals(const Any& a, const Any& b) {
    return a.type_url() == b.type_url() && a.value() == b.value();
}

}  // namespace ondrel::platform::protobuf
