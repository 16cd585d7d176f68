// The helper's state in one value, as the Performance module shows it: made from the
// connection plan, or holding a whole diagnostic and where its evidence went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "performance/client/performance_privileged_helper_connection_plan.h"
#include "performance/client/performance_privileged_helper_diagnostics.h"
#include "platform/core/clock.h"

namespace brivane {

enum class PerformancePrivilegedHelperMonitorPhase : std::uint8_t {
    idle,
    readyToRegister,
    requiresApproval,
    readyForXPC,
    invalidBundle,
    unavailable,
    runningHealthCheck,
    completed,
    failed,
};

std::string_view rawValue(PerformancePrivilegedHelperMonitorPhase phase);
std::optional<PerformancePrivilegedHelperMonitorPhase>
performancePrivilegedHelperMonitorPhaseFromRawValue(std::string_view raw);

struct PerformancePrivilegedHelperMonitorSnapshot {
    platform::WallTime generatedAt{};
    PerformancePrivilegedHelperMonitorPhase phase = PerformancePrivilegedHelperMonitorPhase::idle;
    std::optional<PerformancePrivilegedHelperConnectionPlan> connectionPlan;
    std::optional<PerformancePrivilegedHelperDiagnosticResult> diagnosticResult;
    // The path of the evidence file written for this snapshot.
    std::optional<std::string> diagnosticEvidenceURL;
    std::string message;

    // A diagnostic decides when there is one: only a healthy one allows XPC, so a
    // failed check is never shown as ready. Without one, a plan that connects does.
    bool isReadyForXPC() const;

    bool operator==(const PerformancePrivilegedHelperMonitorSnapshot&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformancePrivilegedHelperMonitorSnapshot> {
    std::size_t operator()(
        const brivane::PerformancePrivilegedHelperMonitorSnapshot& value) const noexcept;
};
