// One pass over a selection of plans: its mode and the results in execution order,
// with a count per outcome and a one-line summary.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "helper/model/performance_dry_run_result.h"
#include "helper/model/performance_execution_mode.h"
#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceExecutionReport {
    platform::WallTime generatedAt{};
    PerformanceExecutionMode mode = PerformanceExecutionMode::dryRun;
    std::vector<PerformanceDryRunResult> results{};
    // The tasks of a live run whose audit record could not be written, by task id, with
    // why: such a run is not a clean success even where every action executed.
    std::map<platform::Uuid, std::string> auditWriteErrors{};

    bool isDryRun() const { return mode == PerformanceExecutionMode::dryRun; }
    bool isAuditComplete() const { return auditWriteErrors.empty(); }

    std::size_t wouldExecuteCount() const;
    std::size_t executedCount() const;
    std::size_t deniedCount() const;
    std::size_t failedCount() const;
    std::size_t requiresConfirmationCount() const;
    std::size_t requiresAdminCount() const;
    std::size_t blockedCount() const;
    std::size_t partiallyExecutedCount() const;
    std::size_t targetRevertedCount() const;

    // "mode=live wouldExecute=0 executed=2 partial=0 reverted=0 denied=0 failed=1
    // confirm=0 admin=0 blocked=0" (one line).
    std::string summary() const;

    std::size_t count(PerformanceExecutionOutcome outcome) const;
};

}  // namespace brivane
