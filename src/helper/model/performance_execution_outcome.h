// The verdict on one plan: would run, ran, refused, failed, not run for the safety
// decision's sake, or ran with the helper's partial-disable or reverted result.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brivane {

enum class PerformanceExecutionOutcome : std::uint8_t {
    wouldExecute,
    executed,
    denied,
    failed,
    requiresConfirmation,
    requiresAdminAuthorization,
    blocked,
    partiallyExecuted,
    targetReverted,
};

std::string_view caseName(PerformanceExecutionOutcome outcome);
std::optional<PerformanceExecutionOutcome> performanceExecutionOutcomeFromCaseName(
    std::string_view name);

}  // namespace brivane
