#include "helper/model/apps_file_removal.h"

#include <array>

#include "helper/model/apps_wire_coding.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using Outcome = AppsFileRemovalResponse::Outcome;

constexpr std::array<std::pair<Outcome, std::string_view>, 7> kOutcomeNames{{
    {Outcome::ok, "ok"},
    {Outcome::rejectedNotInAllowlist, "rejectedNotInAllowlist"},
    {Outcome::rejectedInDenylist, "rejectedInDenylist"},
    {Outcome::rejectedSymlinkEscape, "rejectedSymlinkEscape"},
    {Outcome::rejectedFileMissing, "rejectedFileMissing"},
    {Outcome::rejectedUnsupportedVersion, "rejectedUnsupportedVersion"},
    {Outcome::failedIOError, "failedIOError"},
}};

}  // namespace

std::string_view toString(Outcome outcome) {
    return platform::enumName(kOutcomeNames, outcome).value_or("failedIOError");
}

std::optional<Outcome> appsFileRemovalOutcome(std::string_view text) {
    return platform::enumFromName(kOutcomeNames, text);
}

AppsWireBytes AppsFileRemovalRequest::encode() const {
    return apps_wire::encodeRequest(*this);
}

AppsFileRemovalRequest AppsFileRemovalRequest::decode(const AppsWireBytes& bytes) {
    return apps_wire::decodeRequest<AppsFileRemovalRequest>(bytes);
}

AppsWireBytes AppsFileRemovalResponse::encode() const {
    platform::Json object = platform::Json::object();
    object["requestID"] = requestID.string();
    object["outcome"] = std::string(toString(outcome));
    if (resolvedPath)
        object["resolvedPath"] = *resolvedPath;
    if (trashedURL)
        object["trashedURL"] = *trashedURL;
    object["elapsedMillis"] = elapsedMillis;
    return apps_wire::encode(object);
}

AppsFileRemovalResponse AppsFileRemovalResponse::decode(const AppsWireBytes& bytes) {
    const platform::Json object = apps_wire::parseObject(bytes);
    const platform::JsonObjectReader members = apps_wire::reader(object);
    AppsFileRemovalResponse response;
    response.requestID = members.uuid("requestID");
    const auto outcome = appsFileRemovalOutcome(members.string("outcome"));
    if (!outcome)
        throw AppsCodingError("Key \"outcome\" does not hold a known outcome.");
    response.outcome = *outcome;
    response.resolvedPath = members.optionalString("resolvedPath");
    response.trashedURL = members.optionalString("trashedURL");
    response.elapsedMillis = members.int64("elapsedMillis");
    return response;
}

}  // namespace brivane
