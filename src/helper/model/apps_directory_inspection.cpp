/*
 * Converts the folder measuring request and response to and from wire bytes. The request goes
 * through the shared apps_wire templates, while the response is written and read member by member
 * here, so its encode and decode must agree on keys and types. Outcomes travel as names from one
 * table used in both directions; changing a spelling there changes the wire format.
 */
#include "helper/model/apps_directory_inspection.h"

#include <array>

#include "helper/model/apps_wire_coding.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using Outcome = AppsDirectoryInspectionResponse::Outcome;

// The size must match the number of rows. With 8 and only seven rows, the last entry would
// silently become {ok, ""}; with too few, the code does not compile.
constexpr std::array<std::pair<Outcome, std::string_view>, 7> kOutcomeNames{{
    {Outcome::ok, "ok"},
    {Outcome::rejectedNotInAllowlist, "rejectedNotInAllowlist"},
    {Outcome::rejectedInDenylist, "rejectedInDenylist"},
    {Outcome::rejectedSymlinkEscape, "rejectedSymlinkEscape"},
    {Outcome::rejectedPathMissing, "rejectedPathMissing"},
    {Outcome::rejectedUnsupportedVersion, "rejectedUnsupportedVersion"},
    {Outcome::failedIOError, "failedIOError"},
}};

}  // namespace

// A value without a row is reported as a failure, so it can never pass for ok.
std::string_view toString(Outcome outcome) {
    return platform::enumName(kOutcomeNames, outcome).value_or("failedIOError");
}

// Unlike toString, this has no fallback: an unknown name gives no value, and the caller decides
// what that means.
std::optional<Outcome> appsDirectoryInspectionOutcome(std::string_view text) {
    return platform::enumFromName(kOutcomeNames, text);
}

AppsWireBytes AppsDirectoryInspectionRequest::encode() const {
    return apps_wire::encodeRequest(*this);
}

AppsDirectoryInspectionRequest AppsDirectoryInspectionRequest::decode(const AppsWireBytes& bytes) {
    return apps_wire::decodeRequest<AppsDirectoryInspectionRequest>(bytes);
}

AppsWireBytes AppsDirectoryInspectionResponse::encode() const {
    platform::Json object = platform::Json::object();
    object["requestID"] = requestID.string();
    object["outcome"] = std::string(toString(outcome));
    // The key is left out when there is no path, and decode reads it back with the optional
    // accessor.
    if (resolvedPath)
        object["resolvedPath"] = *resolvedPath;
    // The three numbers are written for every outcome, zeros included, because decode reads them
    // unconditionally.
    object["totalSize"] = totalSize;
    object["itemCount"] = itemCount;
    object["elapsedMillis"] = elapsedMillis;
    return apps_wire::encode(object);
}

AppsDirectoryInspectionResponse AppsDirectoryInspectionResponse::decode(
    const AppsWireBytes& bytes) {
    const platform::Json object = apps_wire::parseObject(bytes);
    const platform::JsonObjectReader members = apps_wire::reader(object);
    AppsDirectoryInspectionResponse response;
    response.requestID = members.uuid("requestID");
    // An unknown name is an error here; otherwise the response would keep its default of
    // failedIOError and look like a real verdict.
    const auto outcome = appsDirectoryInspectionOutcome(members.string("outcome"));
    if (!outcome)
        throw AppsCodingError("Key \"outcome\" does not hold a known outcome.");
    response.outcome = *outcome;
    response.resolvedPath = members.optionalString("resolvedPath");
    response.totalSize = members.int64("totalSize");
    response.itemCount = members.int64("itemCount");
    response.elapsedMillis = members.int64("elapsedMillis");
    return response;
}

}  // namespace brivane
