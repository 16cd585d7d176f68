/*
 * Counts a report's results by outcome and puts the counts on one line. The named counters each
 * pass one outcome to count(), which walks the results afresh; nothing is cached, so the figures
 * follow changes to the public vector. The summary is built from those counters.
 */
#include "helper/model/performance_execution_report.h"

#include <algorithm>

namespace brivane {

using ExecutionOutcome = PerformanceExecutionOutcome;

// Linear in the number of results, and 0 for an empty report. For the outcomes executed, failed,
// executed, count(executed) gives 2.
std::size_t PerformanceExecutionReport::count(ExecutionOutcome outcome) const {
    return static_cast<std::size_t>(std::count_if(
        results.begin(), results.end(),
        [outcome](const PerformanceDryRunResult& r) { return r.outcome() == outcome; }));
}

std::size_t PerformanceExecutionReport::wouldExecuteCount() const {
    return count(ExecutionOutcome::wouldExecute);
}
std::size_t PerformanceExecutionReport::executedCount() const {
    return count(ExecutionOutcome::executed);
}
std::size_t PerformanceExecutionReport::deniedCount() const {
    return count(ExecutionOutcome::denied);
}
std::size_t PerformanceExecutionReport::failedCount() const {
    return count(ExecutionOutcome::failed);
}
std::size_t PerformanceExecutionReport::requiresConfirmationCount() const {
    return count(ExecutionOutcome::requiresConfirmation);
}
std::size_t PerformanceExecutionReport::requiresAdminCount() const {
    return count(ExecutionOutcome::requiresAdminAuthorization);
}
std::size_t PerformanceExecutionReport::blockedCount() const {
    return count(ExecutionOutcome::blocked);
}
std::size_t PerformanceExecutionReport::partiallyExecutedCount() const {
    return count(ExecutionOutcome::partiallyExecuted);
}
std::size_t PerformanceExecutionReport::targetRevertedCount() const {
    return count(ExecutionOutcome::targetReverted);
}

// Some keys are shorter than the outcome they count, such as partial for partiallyExecuted. The
// nine counters cover the nine outcomes, so the numbers add up to results.size().
std::string PerformanceExecutionReport::summary() const {
    return "mode=" + std::string(rawValue(mode)) +
           " wouldExecute=" + std::to_string(wouldExecuteCount()) +
           " executed=" + std::to_string(executedCount()) +
           " partial=" + std::to_string(partiallyExecutedCount()) +
           " reverted=" + std::to_string(targetRevertedCount()) +
           " denied=" + std::to_string(deniedCount()) + " failed=" + std::to_string(failedCount()) +
           " confirm=" + std::to_string(requiresConfirmationCount()) +
           " admin=" + std::to_string(requiresAdminCount()) +
           " blocked=" + std::to_string(blockedCount());
}

}  // namespace brivane
