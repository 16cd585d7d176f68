/*
 * Flattens a helper monitor snapshot into a record of plain strings and numbers, and carries that
 * record to JSON text and back. make copies what the snapshot holds, encode writes it, and decode
 * reads the same keys. Facts the snapshot lacks stay empty optionals, are left out of the JSON and
 * come back empty, so absence survives the round trip. A key added to encode needs its counterpart
 * in decode.
 */
#include "performance/client/performance_privileged_helper_diagnostic_evidence.h"

#include "helper/model/performance_wire_json.h"
#include "platform/core/file_url.h"
#include "platform/text/json_object_reader.h"

namespace brivane {

namespace {

using platform::Json;

// Tests whether a value is present, not what it is: a termination status of 0 or an empty output
// is still written, while an absent one leaves no key.
template <typename T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = *value;
}

}  // namespace

PerformancePrivilegedHelperDiagnosticEvidence PerformancePrivilegedHelperDiagnosticEvidence::make(
    const PerformancePrivilegedHelperMonitorSnapshot& snapshot, const std::string& appBundleURL) {
    PerformancePrivilegedHelperDiagnosticEvidence evidence;
    // The id is new on each call, so two records made from one snapshot differ and do not compare
    // equal by id; the time is the snapshot's own, not the time of this call.
    evidence.id = platform::Uuid::random();
    evidence.generatedAt = snapshot.generatedAt;
    evidence.appBundlePath = platform::FileURL(appBundleURL).path();
    evidence.phase = std::string(rawValue(snapshot.phase));
    evidence.message = snapshot.message;

    const auto& result = snapshot.diagnosticResult;
    // The snapshot's own plan wins; the final plan of the diagnostic run is used only when the
    // snapshot has none. With neither, the service name, plist name, final status and final action
    // all stay empty.
    std::optional<PerformancePrivilegedHelperConnectionPlan> plan = snapshot.connectionPlan;
    if (!plan && result)
        plan = result->preparation.finalPlan;
    if (result) {
        evidence.outcome = std::string(rawValue(result->outcome));
        // Initial values come only from a diagnostic run, since a snapshot's plan tells just the
        // latest state. A run that began at notRegistered and ended enabled, with a valid bundle,
        // would show "register" here and "connect" as the final action.
        const auto& initialPlan = result->preparation.initialPlan;
        evidence.initialStatus = std::string(rawValue(initialPlan.readiness.state.status));
        evidence.initialAction = std::string(rawValue(initialPlan.action));
        // A run can end without a response, in which case all the response fields and the metadata
        // stay empty.
        if (const auto& response = result->response) {
            evidence.responseTerminationStatus = response->terminationStatus;
            evidence.responseStandardOutput = response->standardOutput;
            evidence.responseStandardError = response->standardError;
            evidence.helperMetadata = response->helperMetadata;
        }
    }
    if (plan) {
        evidence.serviceName = plan->readiness.state.serviceName;
        evidence.plistName = plan->readiness.state.plistName;
        evidence.finalStatus = std::string(rawValue(plan->readiness.state.status));
        evidence.finalAction = std::string(rawValue(plan->action));
    }
    return evidence;
}

std::string PerformancePrivilegedHelperDiagnosticEvidence::encode() const {
    Json object = Json::object();
    object["id"] = id;
    // Written to whole seconds, so a time with a fraction does not come back equal after decode.
    object["generatedAt"] =
        platform::formatISO8601(generatedAt, platform::Iso8601Precision::seconds);
    object["appBundlePath"] = appBundlePath;
    object["phase"] = phase;
    object["message"] = message;
    putOptional(object, "outcome", outcome);
    putOptional(object, "serviceName", serviceName);
    putOptional(object, "plistName", plistName);
    putOptional(object, "initialStatus", initialStatus);
    putOptional(object, "finalStatus", finalStatus);
    putOptional(object, "initialAction", initialAction);
    putOptional(object, "finalAction", finalAction);
    putOptional(object, "responseTerminationStatus", responseTerminationStatus);
    putOptional(object, "responseStandardOutput", responseStandardOutput);
    putOptional(object, "responseStandardError", responseStandardError);
    // The metadata is a structure with its own wire form, so it is converted first and cannot go
    // through putOptional.
    if (helperMetadata)
        object["helperMetadata"] = performance_wire_json::toJson(*helperMetadata);
    return platform::jsonText(object);
}

PerformancePrivilegedHelperDiagnosticEvidence PerformancePrivilegedHelperDiagnosticEvidence::decode(
    std::string_view text) {
    const Json object = platform::parseJson(text);
    const platform::JsonObjectReader reader(object);
    PerformancePrivilegedHelperDiagnosticEvidence evidence;
    evidence.id = reader.uuid("id");
    // The date is required although it is read through the optional reader; a missing one is
    // turned into an error here.
    const auto generatedAt = reader.optionalDate("generatedAt");
    if (!generatedAt)
        throw platform::JsonError("No date for key \"generatedAt\".");
    evidence.generatedAt = *generatedAt;
    evidence.appBundlePath = reader.string("appBundlePath");
    // Phase, outcome, statuses and actions are kept as text and not matched against the enums, so
    // a record with a name unknown to this build can still be read.
    evidence.phase = reader.string("phase");
    evidence.message = reader.string("message");
    evidence.outcome = reader.optionalString("outcome");
    evidence.serviceName = reader.optionalString("serviceName");
    evidence.plistName = reader.optionalString("plistName");
    evidence.initialStatus = reader.optionalString("initialStatus");
    evidence.finalStatus = reader.optionalString("finalStatus");
    evidence.initialAction = reader.optionalString("initialAction");
    evidence.finalAction = reader.optionalString("finalAction");
    // Presence is checked first so that a record without a response keeps an empty status,
    // distinct from a real status of 0.
    if (reader.optionalMember("responseTerminationStatus") != nullptr)
        evidence.responseTerminationStatus = reader.int32("responseTerminationStatus");
    evidence.responseStandardOutput = reader.optionalString("responseStandardOutput");
    evidence.responseStandardError = reader.optionalString("responseStandardError");
    if (const Json* metadata = reader.optionalMember("helperMetadata"))
        evidence.helperMetadata =
            performance_wire_json::helperMetadataFromJson(*metadata, "helperMetadata");
    return evidence;
}

}  // namespace brivane
