// What the application and the privileged helper agree on for the performance service:
// its name, the protocol version, and the one JSON form of requests and replies
// (compact, keys sorted at every level, optionals left out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "helper/model/performance_decoding_error.h"
#include "helper/model/performance_privileged_response.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformancePrivilegedOperationXPC {
    // The Mach service name, also the helper's launchd label and bundle identifier.
    static constexpr std::string_view serviceName = "com.brivane.performance.privileged-helper";
    static constexpr std::int64_t protocolVersion = 2;

    // The encoder: byte-for-byte the same text for equal values. Throws brivane::Error
    // when a text is not valid UTF-8 (the helper then replies with empty data).
    static std::string encode(const PerformanceCommandRequest& request);
    static std::string encode(const PerformancePrivilegedResponse& response);
    static std::string encode(const PerformanceCommandResult& result);

    // The decoder: throws PerformanceDecodingError for text that is not JSON, a
    // missing or mistyped required member, a bad UUID, an unknown capability, an
    // integer outside its field's width, or an operation that names not exactly one
    // case. Unknown members are ignored.
    static PerformanceCommandRequest decodeRequest(std::string_view bytes);
    static PerformancePrivilegedResponse decodeResponse(std::string_view bytes);
    static PerformanceCommandResult decodeCommandResult(std::string_view bytes);

    // For a request that did not decode: the "requestID" member of the top-level object
    // when it is a string holding a UUID (either case). No value otherwise (not JSON,
    // not an object, no such member, not a string, not a UUID); the caller then answers
    // under a fresh random identifier.
    static std::optional<platform::Uuid> requestIDFromRawRequest(std::string_view bytes);
};

}  // namespace brivane
