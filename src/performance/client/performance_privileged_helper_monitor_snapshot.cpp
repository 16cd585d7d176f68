/*
 * Converts monitor phases to and from their text names, decides whether a snapshot allows XPC, and
 * hashes snapshots for use as keys.
 */
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"

#include <array>

#include "helper/model/model_hash.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// The names follow the enum's declaration order: readyForXPC has the value 3 and stands at index
// 3. A missing name would still compile and leave an empty entry at the end.
constexpr std::array<std::string_view, 9> kPhaseNames = {
    "idle",        "readyToRegister",    "requiresApproval", "readyForXPC", "invalidBundle",
    "unavailable", "runningHealthCheck", "completed",        "failed"};

}  // namespace

std::string_view rawValue(PerformancePrivilegedHelperMonitorPhase phase) {
    return platform::enumName(kPhaseNames, phase);
}

std::optional<PerformancePrivilegedHelperMonitorPhase>
performancePrivilegedHelperMonitorPhaseFromRawValue(std::string_view raw) {
    return platform::enumFromName<PerformancePrivilegedHelperMonitorPhase>(kPhaseNames, raw);
}

bool PerformancePrivilegedHelperMonitorSnapshot::isReadyForXPC() const {
    if (diagnosticResult)
        return diagnosticResult->outcome == PerformancePrivilegedHelperDiagnosticOutcome::healthy;
    return connectionPlan &&
           connectionPlan->action == PerformancePrivilegedHelperConnectionAction::connect;
}

}  // namespace brivane

// Takes in all six fields that the defaulted equality compares, the time included, so equal
// snapshots hash alike. A field left out of equality must not be hashed here.
std::size_t std::hash<brivane::PerformancePrivilegedHelperMonitorSnapshot>::operator()(
    const brivane::PerformancePrivilegedHelperMonitorSnapshot& value) const noexcept {
    return brivane::model_hash::values(value.generatedAt, static_cast<int>(value.phase),
                                       value.connectionPlan, value.diagnosticResult,
                                       value.diagnosticEvidenceURL, value.message);
}
