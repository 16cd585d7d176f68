/*
 * Turns the trash call's request and verdict into wire bytes and back. Encoding builds a JSON
 * object and hands it to apps_wire::encode; decoding parses the bytes, wraps the object in a
 * reader and copies the members out, reporting what it refuses as AppsCodingError. The numbers
 * that identify the entry travel as decimal text, and the outcome travels as a name from one table
 * that serves both directions.
 */
#include "helper/model/apps_file_removal.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "helper/model/apps_wire_coding.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

using RemovalOutcome = AppsFileRemovalResponse::Outcome;

// These spellings are the wire format, and both toString and appsFileRemovalOutcome search this
// table. An outcome added to the enum without a row here would be sent as "failedIOError".
constexpr std::array<std::pair<RemovalOutcome, std::string_view>, 7> kRemovalOutcomeNames{{
    {RemovalOutcome::ok, "ok"},
    {RemovalOutcome::rejectedNotInAllowlist, "rejectedNotInAllowlist"},
    {RemovalOutcome::rejectedInDenylist, "rejectedInDenylist"},
    {RemovalOutcome::rejectedSymlinkEscape, "rejectedSymlinkEscape"},
    {RemovalOutcome::rejectedFileMissing, "rejectedFileMissing"},
    {RemovalOutcome::rejectedUnsupportedVersion, "rejectedUnsupportedVersion"},
    {RemovalOutcome::failedIOError, "failedIOError"},
}};

constexpr std::string_view kDeviceKey = "expectedDevice";
constexpr std::string_view kInodeKey = "expectedInode";
constexpr std::string_view kGenerationKey = "expectedGeneration";
constexpr std::string_view kBirthTimeKey = "expectedBirthTime";
constexpr std::string_view kChangedKey = "changedSinceExamined";

// A number that may use all 64 bits, so it travels as decimal text.
template <typename Number = std::uint64_t>
Number decimal(const platform::JsonObjectReader& members, std::string_view key) {
    const std::string text = members.string(key);
    Number value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so comparing stop with end refuses
    // "12x", which would otherwise read as 12. A number too large for the type sets error:
    // "4294967296" fails for a uint32_t generation. A minus sign is accepted only for a signed
    // type, such as the birth time's int64_t.
    if (text.empty() || error != std::errc() || stop != end)
        throw AppsCodingError("Key \"" + std::string(key) + "\" does not hold a decimal number.");
    return value;
}

template <typename Number>
std::optional<Number> optionalDecimal(const platform::JsonObjectReader& members,
                                      std::string_view key) {
    const platform::Json* member = members.optionalMember(key);
    // Absent and null both mean that the entry has no such mark; a mark that is present but
    // malformed still throws in decimal.
    if (member == nullptr || member->is_null())
        return std::nullopt;
    return decimal<Number>(members, key);
}

}  // namespace

std::string_view toString(RemovalOutcome outcome) {
    // A value without a row reads as a failure, so it can't pass for ok.
    return platform::enumName(kRemovalOutcomeNames, outcome).value_or("failedIOError");
}

std::optional<RemovalOutcome> appsFileRemovalOutcome(std::string_view text) {
    return platform::enumFromName(kRemovalOutcomeNames, text);
}

AppsWireBytes AppsFileRemovalRequest::encode() const {
    platform::Json object = apps_wire::requestObject(*this);
    // Device and inode are written together because decode refuses one without the other. Without
    // an identity none of the four keys is written, the marks included.
    if (expectedIdentity) {
        object[std::string(kDeviceKey)] = std::to_string(expectedIdentity->device);
        object[std::string(kInodeKey)] = std::to_string(expectedIdentity->inode);
        if (expectedIdentity->generation)
            object[std::string(kGenerationKey)] = std::to_string(*expectedIdentity->generation);
        if (expectedIdentity->birthTime)
            object[std::string(kBirthTimeKey)] = std::to_string(*expectedIdentity->birthTime);
    }
    return apps_wire::encode(object);
}

AppsFileRemovalRequest AppsFileRemovalRequest::decode(const AppsWireBytes& bytes) {
    const platform::Json object = apps_wire::parseObject(bytes);
    const platform::JsonObjectReader members = apps_wire::reader(object);
    // The protocol version is read but not compared with the current one here, so a request with
    // another version number still decodes.
    auto request = apps_wire::decodeRequest<AppsFileRemovalRequest>(members);
    const bool device = members.optionalMember(kDeviceKey) != nullptr;
    const bool inode = members.optionalMember(kInodeKey) != nullptr;
    // The error names the absent half of the pair: with only "expectedDevice" sent, it reports
    // "expectedInode".
    if (device != inode) {
        throw AppsCodingError("No value for key \"" + std::string(device ? kInodeKey : kDeviceKey) +
                              "\".");
    }
    if (device) {
        request.expectedIdentity =
            platform::EntryIdentity{decimal(members, kDeviceKey), decimal(members, kInodeKey),
                                    optionalDecimal<std::uint32_t>(members, kGenerationKey),
                                    optionalDecimal<std::int64_t>(members, kBirthTimeKey)};
    } else if (members.optionalMember(kGenerationKey) || members.optionalMember(kBirthTimeKey)) {
        // A mark alone has no entry to belong to, so it is refused. A request with none of the
        // four keys passes, with expectedIdentity left empty.
        throw AppsCodingError("No value for key \"" + std::string(kDeviceKey) + "\".");
    }
    return request;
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
    if (changedSinceExamined)
        object[std::string(kChangedKey)] = true;
    return apps_wire::encode(object);
}

AppsFileRemovalResponse AppsFileRemovalResponse::decode(const AppsWireBytes& bytes) {
    const platform::Json object = apps_wire::parseObject(bytes);
    const platform::JsonObjectReader members = apps_wire::reader(object);
    AppsFileRemovalResponse response;
    response.requestID = members.uuid("requestID");
    // Unlike toString there is no fallback here: a name outside the table throws, so an unknown
    // verdict is not mistaken for a known one.
    const auto outcome = appsFileRemovalOutcome(members.string("outcome"));
    if (!outcome)
        throw AppsCodingError("Key \"outcome\" does not hold a known outcome.");
    response.outcome = *outcome;
    response.resolvedPath = members.optionalString("resolvedPath");
    response.trashedURL = members.optionalString("trashedURL");
    response.elapsedMillis = members.int64("elapsedMillis");
    // An absent key reads as false, matching encode, which leaves the key out in that case.
    response.changedSinceExamined = members.optionalBoolean(kChangedKey).value_or(false);
    return response;
}

}  // namespace brivane
