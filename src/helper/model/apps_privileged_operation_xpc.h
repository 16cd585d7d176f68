// The apps service's constants and the wire coding its four message types share:
// compact JSON with keys in byte order and "/" written as "\/"; optional members left
// out when absent; every required member present with its JSON type; unknown members
// ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"

namespace brivane {

struct AppsPrivilegedOperationXPC {
    AppsPrivilegedOperationXPC() = delete;

    // The listener's service name, and the domain of every error the service returns.
    static constexpr std::string_view serviceName = "com.brivane.apps.privileged-helper";
    static constexpr std::int64_t protocolVersion = 2;
};

// Why a message could not be decoded or encoded; the description says where.
class AppsCodingError : public Error {
  public:
    using Error::Error;
};

using AppsWireBytes = std::vector<std::uint8_t>;

}  // namespace brivane
