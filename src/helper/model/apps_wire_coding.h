// Readers and writers of the apps wire messages' members, over the platform's JSON
// value. Included from the message types' .cpp files only.
#pragma once

#include "helper/model/apps_privileged_operation_xpc.h"
#include "platform/core/uuid.h"
#include "platform/text/json_object_reader.h"

namespace brivane::apps_wire {

// The top-level object of a message; throws AppsCodingError.
platform::Json parseObject(const AppsWireBytes& bytes);

// The reader of a message's members; its failures are AppsCodingErrors: "No value for
// key "k".", "Key "k" does not hold a string." (a 64-bit integer, a UUID).
platform::JsonObjectReader reader(const platform::Json& object);

// Compact, sorted, slashes escaped; throws AppsCodingError for text that is not UTF-8.
AppsWireBytes encode(const platform::Json& object);

// The four members every apps request carries, shared by the measure and trash calls.
template <typename Request>
platform::Json requestObject(const Request& request) {
    platform::Json object = platform::Json::object();
    object["requestID"] = request.requestID.string();
    object["protocolVersion"] = request.protocolVersion;
    object["targetPath"] = request.targetPath;
    object["reason"] = request.reason;
    return object;
}

template <typename Request>
AppsWireBytes encodeRequest(const Request& request) {
    return encode(requestObject(request));
}

// Throws AppsCodingError.
template <typename Request>
Request decodeRequest(const platform::JsonObjectReader& members) {
    Request request;
    request.requestID = members.uuid("requestID");
    request.protocolVersion = members.int64("protocolVersion");
    request.targetPath = members.string("targetPath");
    request.reason = members.string("reason");
    return request;
}

template <typename Request>
Request decodeRequest(const AppsWireBytes& bytes) {
    const platform::Json object = parseObject(bytes);
    return decodeRequest<Request>(reader(object));
}

}  // namespace brivane::apps_wire
