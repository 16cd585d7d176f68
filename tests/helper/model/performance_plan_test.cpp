/*
 * Checks how an execution report counts its results by outcome and prints the counts as one
 * summary line, and how plans, results and rollback results compare. The helpers build a plan and
 * wrap it in a result with a chosen outcome, and the tests put such results into reports or
 * compare them with copies. Equality covers identity as well as content, so a test that needs the
 * same plan twice must keep one and reuse it.
 */
#include <gtest/gtest.h>

#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_rollback_result.h"

namespace brivane {
namespace {

// Every call draws a new random taskID, so two plans made here differ even though all the other
// fields given are the same.
PerformanceActionPlan plan() {
    return PerformanceActionPlan({
        .taskID = platform::Uuid::random(),
        .taskTitle = "Flush DNS",
        .action = PerformanceActionKind::flushDNS,
        .targetPath = "dns",
        .commandPath = "/usr/bin/dscacheutil",
        .arguments = {"-flushcache"},
        .safetyDecision = PerformanceSafetyDecision::allowAuto(),
        .requiresAdminAuthorization = false,
        .wouldExecute = true,
    });
}

PerformanceDryRunResult result(const PerformanceActionPlan& p,
                               PerformanceExecutionOutcome outcome) {
    return PerformanceDryRunResult({.plan = p, .outcome = outcome, .message = "m"});
}

TEST(PerformanceExecutionReport, CountersPartitionResultsAndFormTheSummary) {
    for (const auto mode : {PerformanceExecutionMode::dryRun, PerformanceExecutionMode::live,
                            PerformanceExecutionMode::rollback}) {
        // With no results the summary still prints all nine counters as zero, in a fixed order
        // after the mode.
        const PerformanceExecutionReport empty{.mode = mode};
        EXPECT_EQ(empty.summary(), "mode=" + std::string(rawValue(mode)) +
                                       " wouldExecute=0 executed=0 partial=0 reverted=0 denied=0 "
                                       "failed=0 confirm=0 admin=0 blocked=0");
        EXPECT_EQ(empty.isDryRun(), mode == PerformanceExecutionMode::dryRun);
    }

    const PerformanceActionPlan p = plan();
    PerformanceExecutionReport live{.mode = PerformanceExecutionMode::live};
    live.results = {result(p, PerformanceExecutionOutcome::executed),
                    result(p, PerformanceExecutionOutcome::failed),
                    result(p, PerformanceExecutionOutcome::executed)};
    EXPECT_EQ(live.summary(),
              "mode=live wouldExecute=0 executed=2 partial=0 reverted=0 denied=0 failed=1 "
              "confirm=0 admin=0 blocked=0");

    // One result of every outcome: each counter sees exactly one.
    PerformanceExecutionReport every{.mode = PerformanceExecutionMode::dryRun};
    // Walks the outcomes by number, which needs them to run from 0 without gaps and to end with
    // targetReverted; one added after that would not be reached.
    for (int i = 0; i <= static_cast<int>(PerformanceExecutionOutcome::targetReverted); ++i)
        every.results.push_back(result(p, static_cast<PerformanceExecutionOutcome>(i)));
    const std::size_t counters[] = {every.wouldExecuteCount(),
                                    every.executedCount(),
                                    every.deniedCount(),
                                    every.failedCount(),
                                    every.requiresConfirmationCount(),
                                    every.requiresAdminCount(),
                                    every.blockedCount(),
                                    every.partiallyExecutedCount(),
                                    every.targetRevertedCount()};
    // A counter that took in two outcomes would show 2 here, and one that matched none would show
    // 0.
    for (const std::size_t c : counters)
        EXPECT_EQ(c, 1u);
    EXPECT_EQ(caseName(PerformanceExecutionOutcome::requiresAdminAuthorization),
              "requiresAdminAuthorization");
    EXPECT_EQ(caseName(PerformanceRollbackOutcome::originalPathOccupied), "originalPathOccupied");
    EXPECT_EQ(caseName(PerformanceActionKind::disableLaunchdItem), "disableLaunchdItem");
}

TEST(PerformanceActionPlan, IdentityIsPartOfEquality) {
    const PerformanceActionPlan p = plan();
    EXPECT_EQ(p, PerformanceActionPlan(p));
    EXPECT_NE(plan(), plan());
    EXPECT_EQ(std::hash<PerformanceActionPlan>{}(p), std::hash<PerformanceActionPlan>{}(p));

    const auto a = result(p, PerformanceExecutionOutcome::executed);
    const auto b = result(p, PerformanceExecutionOutcome::executed);
    // Plan, outcome and message are the same, yet the results differ, so each result has an
    // identity of its own. A copy keeps it, as the next line shows.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, PerformanceDryRunResult(a));
    EXPECT_TRUE(a.auditMetadata().empty());

    const PerformanceRollbackResult rollback{.outcome = PerformanceRollbackOutcome::restored,
                                             .message = "ok"};
    EXPECT_EQ(rollback, PerformanceRollbackResult(rollback));
}

}  // namespace
}  // namespace brivane
