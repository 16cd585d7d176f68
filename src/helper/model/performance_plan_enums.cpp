// Text forms of the plan and result enumerations: each the case name.
#include <array>

#include "helper/model/performance_action_kind.h"
#include "helper/model/performance_execution_mode.h"
#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_rollback_outcome.h"
#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// The tables hold no enumeration values, so position is the sole link between a name and its case,
// and the names must follow the declaration order. With two entries swapped, both directions would
// still agree with each other while naming the wrong case.
constexpr std::array<std::string_view, 10> kActions = {
    "runMaintenance",  "flushDNS",         "vacuumMailIndex",
    "releaseMemory",   "reindexSpotlight", "releasePurgeableSpace",
    "clearFontCaches", "disableLoginItem", "disableLaunchdItem",
    "blocked"};

// By position dryRun is 0, live 1 and rollback 2, as the enumeration numbers them.
constexpr std::array<std::string_view, 3> kModes = {"dryRun", "live", "rollback"};

// Runs from wouldExecute at 0 to targetReverted at 8. A list longer than the stated size does not
// compile, but a shorter one does and leaves empty names at the end, so a new case needs both a
// larger size and its name.
constexpr std::array<std::string_view, 9> kOutcomes = {"wouldExecute",
                                                       "executed",
                                                       "denied",
                                                       "failed",
                                                       "requiresConfirmation",
                                                       "requiresAdminAuthorization",
                                                       "blocked",
                                                       "partiallyExecuted",
                                                       "targetReverted"};

// Shares "denied" and "failed" with kOutcomes; each lookup reads its own table, so the same text
// gives the case of the enumeration asked for.
constexpr std::array<std::string_view, 6> kRollbackOutcomes = {
    "restored", "denied", "failed", "invalidBackup", "originalPathOccupied", "invalidPlist"};

}  // namespace

std::string_view caseName(PerformanceActionKind kind) {
    return platform::enumName(kActions, kind);
}
std::optional<PerformanceActionKind> performanceActionKindFromCaseName(std::string_view name) {
    // The enumeration is spelled out because neither the table nor the name tells the compiler
    // which one to return.
    return platform::enumFromName<PerformanceActionKind>(kActions, name);
}

std::string_view rawValue(PerformanceExecutionMode mode) {
    return platform::enumName(kModes, mode);
}
std::optional<PerformanceExecutionMode> performanceExecutionModeFromRawValue(std::string_view raw) {
    return platform::enumFromName<PerformanceExecutionMode>(kModes, raw);
}

std::string_view caseName(PerformanceExecutionOutcome outcome) {
    return platform::enumName(kOutcomes, outcome);
}
std::optional<PerformanceExecutionOutcome> performanceExecutionOutcomeFromCaseName(
    std::string_view name) {
    return platform::enumFromName<PerformanceExecutionOutcome>(kOutcomes, name);
}

std::string_view caseName(PerformanceRollbackOutcome outcome) {
    return platform::enumName(kRollbackOutcomes, outcome);
}
std::optional<PerformanceRollbackOutcome> performanceRollbackOutcomeFromCaseName(
    std::string_view name) {
    return platform::enumFromName<PerformanceRollbackOutcome>(kRollbackOutcomes, name);
}

}  // namespace brivane
