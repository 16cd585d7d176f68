// Text forms of the plan and result enumerations: each the case name.
#include <array>

#include "helper/model/performance_action_kind.h"
#include "helper/model/performance_execution_mode.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_rollback_outcome.h"

namespace brivane {

namespace {

constexpr std::array<std::string_view, 10> kActions = {
    "runMaintenance",  "flushDNS",         "vacuumMailIndex",
    "releaseMemory",   "reindexSpotlight", "releasePurgeableSpace",
    "clearFontCaches", "disableLoginItem", "disableLaunchdItem",
    "blocked"};

constexpr std::array<std::string_view, 3> kModes = {"dryRun", "live", "rollback"};

constexpr std::array<std::string_view, 9> kOutcomes = {"wouldExecute",
                                                       "executed",
                                                       "denied",
                                                       "failed",
                                                       "requiresConfirmation",
                                                       "requiresAdminAuthorization",
                                                       "blocked",
                                                       "partiallyExecuted",
                                                       "targetReverted"};

constexpr std::array<std::string_view, 6> kRollbackOutcomes = {
    "restored", "denied", "failed", "invalidBackup", "originalPathOccupied", "invalidPlist"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromTable(const std::array<std::string_view, N>& table, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == raw)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

}  // namespace

std::string_view caseName(PerformanceActionKind kind) {
    return kActions[static_cast<std::size_t>(kind)];
}
std::optional<PerformanceActionKind> performanceActionKindFromCaseName(std::string_view name) {
    return fromTable<PerformanceActionKind>(kActions, name);
}

std::string_view rawValue(PerformanceExecutionMode mode) {
    return kModes[static_cast<std::size_t>(mode)];
}
std::optional<PerformanceExecutionMode> performanceExecutionModeFromRawValue(std::string_view raw) {
    return fromTable<PerformanceExecutionMode>(kModes, raw);
}

std::string_view caseName(PerformanceExecutionOutcome outcome) {
    return kOutcomes[static_cast<std::size_t>(outcome)];
}
std::optional<PerformanceExecutionOutcome> performanceExecutionOutcomeFromCaseName(
    std::string_view name) {
    return fromTable<PerformanceExecutionOutcome>(kOutcomes, name);
}

std::string_view caseName(PerformanceRollbackOutcome outcome) {
    return kRollbackOutcomes[static_cast<std::size_t>(outcome)];
}
std::optional<PerformanceRollbackOutcome> performanceRollbackOutcomeFromCaseName(
    std::string_view name) {
    return fromTable<PerformanceRollbackOutcome>(kRollbackOutcomes, name);
}

}  // namespace brivane
