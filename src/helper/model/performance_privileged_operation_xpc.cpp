/*
 * Converts requests, replies and command results to JSON text and back in two steps: the wire
 * functions map fields to and from JSON values, while encodeJson and strict_json::parse deal with
 * the text. requestIDFromRawRequest stands apart, reading one member so that a request
 * decodeRequest refused can still be answered under its own identifier.
 */
#include "helper/model/performance_privileged_operation_xpc.h"

#include "helper/model/performance_wire_json.h"
#include "helper/model/strict_json_reader.h"

namespace brivane {

namespace {

namespace wire = performance_wire_json;

// Compact, sorted keys (the Json object type keeps them so), slashes escaped as the
// platform encoder does by default.
std::string encodeJson(const platform::Json& json) {
    // All three encoders pass through here, so they share one style; a path "/bin" is written as
    // "\/bin".
    return platform::jsonText(json, platform::JsonStyle::compact, platform::JsonSlashes::escaped);
}

}  // namespace

std::string PerformancePrivilegedOperationXPC::encode(const PerformanceCommandRequest& request) {
    return encodeJson(wire::toJson(request));
}

std::string PerformancePrivilegedOperationXPC::encode(
    const PerformancePrivilegedResponse& response) {
    return encodeJson(wire::toJson(response));
}

std::string PerformancePrivilegedOperationXPC::encode(const PerformanceCommandResult& result) {
    return encodeJson(wire::toJson(result));
}

PerformanceCommandRequest PerformancePrivilegedOperationXPC::decodeRequest(std::string_view bytes) {
    return wire::requestFromJson(strict_json::parse(bytes));
}

PerformancePrivilegedResponse PerformancePrivilegedOperationXPC::decodeResponse(
    std::string_view bytes) {
    return wire::responseFromJson(strict_json::parse(bytes));
}

PerformanceCommandResult PerformancePrivilegedOperationXPC::decodeCommandResult(
    std::string_view bytes) {
    return wire::commandResultFromJson(strict_json::parse(bytes));
}

std::optional<platform::Uuid> PerformancePrivilegedOperationXPC::requestIDFromRawRequest(
    std::string_view bytes) {
    try {
        const platform::Json request = platform::parseJson(bytes);
        // Only this member is read, so an object holding a valid requestID and nothing else still
        // yields it, though decodeRequest would throw.
        return platform::JsonObjectReader::lenient(request).optionalUuid("requestID");
    } catch (const platform::JsonError&) {
        // Other exception types are not caught and reach the caller.
        return std::nullopt;
    }
}

}  // namespace brivane
