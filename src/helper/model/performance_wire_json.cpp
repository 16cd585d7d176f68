/*
 * Turns requests, responses, command results, helper metadata and operations into JSON objects and
 * back. Writing builds the object straight from the struct, while reading goes through an
 * ObjectReader that throws on the first failure. An operation is a variant, written as an object
 * whose single member is named after the active case and holds that case's strings. Reading finds
 * the name's index and calls the builder for it, so the case names, the labels and the variant
 * must keep the same order.
 */
#include "helper/model/performance_wire_json.h"

#include <array>

#include "helper/model/performance_privileged_operation_labels.h"
#include "helper/model/strict_json_reader.h"

namespace brivane::performance_wire_json {

namespace {

using platform::Json;
using strict_json::ObjectReader;
namespace labels = privileged_operation_labels;

// Case names of the operation, in the variant's order.
constexpr std::array<std::string_view, std::variant_size_v<PerformancePrivilegedOperation::Payload>>
    kOperationCases = {
        "helperHealthCheck",  "flushDNS",           "purgeMemoryCache", "runPeriodicScript",
        "reindexSpotlight",   "thinLocalSnapshots", "clearFontCaches",  "launchctlBootout",
        "launchctlBootstrap", "restoreLaunchdItem", "dumpBTM",
};

// Builds the operation for one case, fixed at compile time. The case's label list pairs a JSON
// name with a pointer to a string member, so each listed string is read straight into its place.
template <std::size_t Index>
PerformancePrivilegedOperation operationOfIndex(const ObjectReader& payload) {
    using Case = std::variant_alternative_t<Index, PerformancePrivilegedOperation::Payload>;
    Case values;
    for (const auto& [label, member] : labels::Labels<Case>::list)
        values.*member = payload.string(label);
    // The alternative is chosen by position, not by type, so it matches the index the name lookup
    // gave.
    return PerformancePrivilegedOperation(
        PerformancePrivilegedOperation::Payload(std::in_place_index<Index>, std::move(values)));
}

// Bridges the runtime index to the compile-time template: the pack expands to one function pointer
// per case, so index 2 calls the builder for purgeMemoryCache.
template <std::size_t... Indices>
PerformancePrivilegedOperation operationOfIndex(std::size_t index, const ObjectReader& payload,
                                                std::index_sequence<Indices...>) {
    using Builder = PerformancePrivilegedOperation (*)(const ObjectReader&);
    static constexpr Builder builders[] = {&operationOfIndex<Indices>...};
    // The index must be below the number of cases, which holds because singleCaseIndex returns a
    // position in kOperationCases and the table is made with that array's size.
    return builders[index](payload);
}

PerformancePrivilegedCapability capabilityOf(const ObjectReader& reader) {
    const std::string raw = reader.string("capability");
    const auto capability = performancePrivilegedCapabilityFromRawValue(raw);
    // A string that names no capability is dataCorrupted rather than typeMismatch, since the JSON
    // type was right and only the value is unknown.
    if (!capability) {
        throw PerformanceDecodingError(
            PerformanceDecodingError::Kind::dataCorrupted, reader.memberPath("capability"),
            "Cannot initialize PerformancePrivilegedCapability from invalid String value " + raw);
    }
    return *capability;
}

// Metadata may be absent, but once the member is found it must decode in full: a bad field inside
// it throws instead of giving an empty optional.
std::optional<PerformancePrivilegedHelperMetadata> optionalMetadata(const ObjectReader& reader) {
    const Json* member = reader.optionalMember("helperMetadata");
    if (member == nullptr)
        return std::nullopt;
    return helperMetadataFromJson(*member, reader.memberPath("helperMetadata"));
}

}  // namespace

Json toJson(const PerformancePrivilegedHelperMetadata& metadata) {
    return Json{
        {"protocolVersion", metadata.protocolVersion},
        {"helperIdentifier", metadata.helperIdentifier},
        {"helperVersion", metadata.helperVersion},
        {"helperBuild", metadata.helperBuild},
        {"executablePath", metadata.executablePath},
        {"uid", metadata.uid},
        {"pid", metadata.pid},
    };
}

Json toJson(const PerformancePrivilegedOperation& operation) {
    // Starts as an empty object, because a default Json is null and the reader accepts only an
    // object, even for a case with no strings.
    Json payload = Json::object();
    std::visit(
        [&payload](const auto& values) {
            using Case = std::decay_t<decltype(values)>;
            for (const auto& [label, member] : labels::Labels<Case>::list)
                payload[std::string(label)] = values.*member;
        },
        operation.payload());
    Json json = Json::object();
    // The name comes from the variant's index and must equal the entry at that index in
    // kOperationCases for the operation to read back.
    json[std::string(labels::caseName(operation.payload().index()))] = std::move(payload);
    return json;
}

Json toJson(const PerformanceCommandRequest& request) {
    Json json = {
        {"requestID", request.requestID},
        {"operation", toJson(request.operation)},
        {"commandPath", request.commandPath},
        {"arguments", request.arguments},
        {"requiresAdminAuthorization", request.requiresAdminAuthorization},
    };
    if (request.auditID)
        json["auditID"] = *request.auditID;
    if (request.backupID)
        json["backupID"] = *request.backupID;
    return json;
}

Json toJson(const PerformancePrivilegedResponse& response) {
    // The capability travels as its raw string, which capabilityOf maps back when reading.
    Json json = {
        {"requestID", response.requestID},
        {"capability", std::string(rawValue(response.capability))},
        {"terminationStatus", response.terminationStatus},
        {"standardOutput", response.standardOutput},
        {"standardError", response.standardError},
    };
    if (response.helperMetadata)
        json["helperMetadata"] = toJson(*response.helperMetadata);
    return json;
}

Json toJson(const PerformanceCommandResult& result) {
    Json json = {
        {"terminationStatus", result.terminationStatus},
        {"standardOutput", result.standardOutput},
        {"standardError", result.standardError},
    };
    if (result.helperMetadata)
        json["helperMetadata"] = toJson(*result.helperMetadata);
    return json;
}

PerformancePrivilegedHelperMetadata helperMetadataFromJson(const Json& json,
                                                           const std::string& codingPath) {
    const ObjectReader reader(json, codingPath);
    // Braced initialisers run in order, so with several bad members the error is about the first
    // in this list.
    return PerformancePrivilegedHelperMetadata{
        .protocolVersion = reader.int64("protocolVersion"),
        .helperIdentifier = reader.string("helperIdentifier"),
        .helperVersion = reader.string("helperVersion"),
        .helperBuild = reader.string("helperBuild"),
        .executablePath = reader.string("executablePath"),
        .uid = reader.uint32("uid"),
        .pid = reader.int32("pid"),
    };
}

PerformancePrivilegedOperation operationFromJson(const Json& json, const std::string& codingPath) {
    // Throws unless json is an object with exactly one known case name, so the at() below finds
    // its member.
    const std::size_t index = strict_json::singleCaseIndex(json, kOperationCases, codingPath);
    const std::string name(kOperationCases[index]);
    // The case's value is an object also for cases without payload.
    const ObjectReader payload(json.at(name), platform::joinJsonPath(codingPath, name));
    return operationOfIndex(index, payload, std::make_index_sequence<kOperationCases.size()>{});
}

PerformanceCommandRequest requestFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    // The ID and the operation are decoded ahead of the other members, so their errors win when
    // several members are bad.
    platform::Uuid requestID = reader.uuid("requestID");
    PerformancePrivilegedOperation operation = operationFromJson(
        reader.requiredMember("operation", "PerformancePrivilegedOperation"), "operation");
    return PerformanceCommandRequest{
        .requestID = requestID,
        .operation = std::move(operation),
        .commandPath = reader.string("commandPath"),
        .arguments = reader.stringArray("arguments"),
        .requiresAdminAuthorization = reader.boolean("requiresAdminAuthorization"),
        .auditID = reader.optionalUuid("auditID"),
        .backupID = reader.optionalUuid("backupID"),
    };
}

PerformancePrivilegedResponse responseFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    return PerformancePrivilegedResponse{
        .requestID = reader.uuid("requestID"),
        .capability = capabilityOf(reader),
        .terminationStatus = reader.int32("terminationStatus"),
        .standardOutput = reader.string("standardOutput"),
        .standardError = reader.string("standardError"),
        .helperMetadata = optionalMetadata(reader),
    };
}

PerformanceCommandResult commandResultFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    return PerformanceCommandResult{
        .terminationStatus = reader.int32("terminationStatus"),
        .standardOutput = reader.string("standardOutput"),
        .standardError = reader.string("standardError"),
        .helperMetadata = optionalMetadata(reader),
    };
}

}  // namespace brivane::performance_wire_json
