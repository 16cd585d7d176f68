// Readers and writers of the apps wire messages' members, over the platform's JSON
// value. Included from the message types' .cpp files only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/core/uuid.h"
#include "platform/text/json.h"

namespace brivane::apps_wire {

// The top-level object of a message; throws AppsCodingError.
platform::Json parseObject(const AppsWireBytes& bytes);

platform::Uuid requiredUuid(const platform::Json& object, std::string_view key);
std::int64_t requiredInt64(const platform::Json& object, std::string_view key);
std::string requiredString(const platform::Json& object, std::string_view key);
std::optional<std::string> optionalString(const platform::Json& object, std::string_view key);

// Compact, sorted, slashes escaped; throws AppsCodingError for text that is not UTF-8.
AppsWireBytes encode(const platform::Json& object);

// The four members every apps request carries, shared by the measure and trash calls.
template <typename Request>
AppsWireBytes encodeRequest(const Request& request) {
    platform::Json object = platform::Json::object();
    object["requestID"] = request.requestID.string();
    object["protocolVersion"] = request.protocolVersion;
    object["targetPath"] = request.targetPath;
    object["reason"] = request.reason;
    return encode(object);
}

// Throws AppsCodingError.
template <typename Request>
Request decodeRequest(const AppsWireBytes& bytes) {
    const platform::Json object = parseObject(bytes);
    Request request;
    request.requestID = requiredUuid(object, "requestID");
    request.protocolVersion = requiredInt64(object, "protocolVersion");
    request.targetPath = requiredString(object, "targetPath");
    request.reason = requiredString(object, "reason");
    return request;
}

}  // namespace brivane::apps_wire
