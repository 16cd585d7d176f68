/*
 * Converts the small value types of the task model to and from JSON. Encoding builds plain
 * objects, while decoding goes through the strict reader, which takes members by the same keys the
 * encoders write. Availability is the special case: its case name is the single key of an outer
 * object, and the explanation sits in a payload below it.
 */
#include "helper/model/performance_task_json.h"

#include <array>
#include <string_view>

#include "helper/model/strict_json_reader.h"
#include "platform/core/enum_names.h"

namespace brivane::performance_task_json {

namespace {

using platform::Json;
using strict_json::ObjectReader;

// Must list the names in the order of PerformanceTaskAvailability::Case, as the decoder casts an
// index into this table straight to that enum.
constexpr std::array<std::string_view, 5> kAvailabilityCases = {
    "available", "unavailable", "alreadyOptimized", "scanTimedOut", "blocked"};

}  // namespace

Json toJson(PerformanceCapabilityID capability) {
    return std::string(rawValue(capability));
}

Json toJson(const PerformanceTaskAvailability& availability) {
    Json payload = Json::object();
    // message() has no value for `available`, which leaves its payload as {}. An empty explanation
    // is still written, because the decoder requires "_0" for the other cases.
    if (const auto text = availability.message())
        payload["_0"] = *text;
    Json json = Json::object();
    json[std::string(platform::enumName(kAvailabilityCases, availability.kind()))] =
        std::move(payload);
    return json;
}

Json toJson(const PerformanceTaskEvidence& evidence) {
    return Json{
        {"key", evidence.key}, {"value", evidence.value}, {"confidence", evidence.confidence}};
}

Json toJson(const PerformanceDefaultSelectionReason& reason) {
    Json json = {{"summary", reason.summary}};
    // An absent key is left out and not written as null, unlike the optionals of the store files.
    if (reason.evidenceKey)
        json["evidenceKey"] = *reason.evidenceKey;
    return json;
}

Json toJson(const PerformanceCommandDescriptor& descriptor) {
    return Json{{"path", descriptor.path}, {"arguments", descriptor.arguments}};
}

PerformanceCapabilityID capabilityIDFromJson(const Json& json) {
    // The type is checked first so that a non-string is reported as a decoding error and not as
    // nlohmann's own exception from get().
    if (!json.is_string())
        strict_json::typeMismatch({}, "String", json);
    const std::string raw = json.get<std::string>();
    const auto capability = performanceCapabilityIDFromRawValue(raw);
    // A string that names no capability counts as corrupted data, distinct from the type mismatch
    // above, and the message quotes the text received.
    if (!capability) {
        throw PerformanceDecodingError(
            PerformanceDecodingError::Kind::dataCorrupted, {},
            "Cannot initialize PerformanceCapabilityID from invalid String value " + raw);
    }
    return *capability;
}

PerformanceTaskAvailability availabilityFromJson(const Json& json) {
    // The index gives both the key of the payload and the case: {"blocked":{"_0":"why"}} yields
    // index 4, which is Case::blocked.
    const std::size_t index = strict_json::singleCaseIndex(json, kAvailabilityCases, {});
    const std::string name(kAvailabilityCases[index]);
    const ObjectReader payload(json.at(name), name);
    const auto kind = static_cast<PerformanceTaskAvailability::Case>(index);
    // Returns before "_0" is asked for, since the encoder writes none for this case.
    if (kind == PerformanceTaskAvailability::Case::available)
        return PerformanceTaskAvailability::available();
    return PerformanceTaskAvailability::make(kind, payload.string("_0"));
}

PerformanceTaskEvidence evidenceFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    return PerformanceTaskEvidence{
        .key = reader.string("key"),
        .value = reader.string("value"),
        .confidence = reader.number("confidence"),
    };
}

PerformanceDefaultSelectionReason defaultSelectionReasonFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    return PerformanceDefaultSelectionReason{
        .summary = reader.string("summary"),
        .evidenceKey = reader.optionalString("evidenceKey"),
    };
}

PerformanceCommandDescriptor commandDescriptorFromJson(const Json& json) {
    const ObjectReader reader(json, {});
    return PerformanceCommandDescriptor{
        .path = reader.string("path"),
        .arguments = reader.stringArray("arguments"),
    };
}

}  // namespace brivane::performance_task_json
