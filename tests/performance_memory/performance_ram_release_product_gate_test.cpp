/*
 * Checks the gate in front of live memory release: a closed gate hands out a runner that throws,
 * an open one builds a runner from a plan, the audit store, an allocator, a snapshot source and a
 * clock. The runner takes its cool-down from audit records, limits its target by available memory
 * and raises the process's out-of-memory score while it works. GateFixture supplies doubles for
 * all of these, so a run allocates no real chunks and its sleeps only move a stepped clock.
 */
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/memory/performance_ram_release_safety.h"

#include <gtest/gtest.h>

#include "helper/model/performance_action_plan.h"
#include "helper/model/performance_dry_run_result.h"
#include "performance_memory/ram_release_doubles.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using ram_test::RecordingAllocator;
using ram_test::SteppedClock;

// 4000 bytes in chunks of 500 make eight allocations for a full run, the count the cool-down test
// relies on.
PerformanceRAMReleasePlan smallPlan() {
    return {4000, 500, 0, 0.95, 10, 30, 0, 0.2};
}

// The directory is declared first because the audit store and the score file are built inside it;
// it is also destroyed last, after everything that uses it.
struct GateFixture {
    testing::TempDir dir;
    PerformanceAuditStore audit{platform::FileURL(dir / "Performance Audit", true)};
    std::shared_ptr<RecordingAllocator> allocator = std::make_shared<RecordingAllocator>();
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>(platform::wallNow());
    std::string oomPath = dir.write("oom_score_adj", "0\n");
    std::optional<platform::MemoryAvailability> memory =
        platform::MemoryAvailability{1ull << 40, 1ull << 40};

    PerformanceRAMReleaseRunEnvironment environment() {
        PerformanceRAMReleaseRunEnvironment env;
        env.makeMonitor = [] { return std::make_shared<FixedMemoryPressureMonitor>(); };
        // Reads the fixture's field through this, so a test may change memory after construction,
        // and a runner must not outlive its fixture. The clock is shared instead and has no such
        // limit.
        env.memoryAvailability = [this] { return memory; };
        // A file in the temporary directory stands in for the kernel's, so the test process keeps
        // its own score.
        env.oomScoreAdjustmentPath = oomPath;
        env.workerCount = 2;
        env.sleep = [clock = clock](double seconds) { clock->advance(seconds); };
        return env;
    }

    // The relaxed snapshot and the minimum of 0 get past the memory and pressure checks, which
    // leaves the audit records to decide whether a run is blocked.
    PerformanceRAMReleaseRunner runner(PerformanceRAMReleasePlan plan = smallPlan()) {
        return PerformanceRAMReleaseProductGatePolicy{
            PerformanceRAMReleaseProductGateState::enabled(plan)}
            .makeRunner(
                audit, allocator, [] { return std::optional(ram_test::relaxedSnapshot()); },
                [clock = clock] { return clock->now(); }, environment());
    }

    // Supplies a last run the way the runner learns of one: makeRunner() takes the audit store and
    // no time of its own. The record is a live releaseMemory action, so only the outcome varies
    // between calls.
    void auditRelease(PerformanceExecutionOutcome outcome) {
        PerformanceActionPlan::Parameters parameters{.safetyDecision =
                                                         PerformanceSafetyDecision::allowManual()};
        parameters.action = PerformanceActionKind::releaseMemory;
        PerformanceDryRunResult::Parameters result{PerformanceActionPlan(parameters)};
        result.outcome = outcome;
        audit.write(
            audit.makeRecord(PerformanceDryRunResult(result), PerformanceExecutionMode::live));
    }
};

TEST(PerformanceRAMReleaseProductGateTest, AClosedGateRefusesEveryCallAndTouchesNothing) {
    const auto& runner = PerformanceRAMReleaseProductGatePolicy::disabledRunner();
    try {
        // Reaching the next line means the gate let the call through. An exception of another type
        // is not caught here and fails the test too.
        runner(std::make_shared<PerformanceRAMReleaseCancellationToken>(), {});
        FAIL() << "ran";
    } catch (const PerformanceRAMReleaseLiveGateError& error) {
        EXPECT_EQ(error.reason(),
                  "RAM release live execution is disabled until product gating, UI copy, and "
                  "cancellation semantics are approved.");
    }
    EXPECT_EQ(PerformanceRAMReleaseProductGateState::disabled("a"),
              PerformanceRAMReleaseProductGateState::disabled("a"));
    EXPECT_NE(PerformanceRAMReleaseProductGateState::disabled("a"),
              PerformanceRAMReleaseProductGateState::enabled(smallPlan()));
}

TEST(PerformanceRAMReleaseProductGateTest, OnlyAnExecutedLiveReleaseStartsTheCooldown) {
    GateFixture f;
    // A failed release must leave the next one free to run; otherwise one failure would lock the
    // user out for 30 s.
    f.auditRelease(PerformanceExecutionOutcome::failed);
    auto report = f.runner()(std::make_shared<PerformanceRAMReleaseCancellationToken>(), {});
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);

    f.auditRelease(PerformanceExecutionOutcome::executed);
    report = f.runner()(std::make_shared<PerformanceRAMReleaseCancellationToken>(), {});
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::blocked);
    EXPECT_EQ(report.message, "RAM release just ran and is still in its cooldown period.");
    EXPECT_EQ(f.allocator->calls(), 8);  // the first run only
}

TEST(PerformanceRAMReleaseProductGateTest, TheTargetNeverPassesTheSafeShareOfAvailableMemory) {
    GateFixture f;
    // Half of the 2000 available bytes may be used, so the target falls from the plan's 4000 to
    // 1000, which is two chunks of 500.
    f.memory = platform::MemoryAvailability{1ull << 40, 2000};
    const auto report = f.runner()(std::make_shared<PerformanceRAMReleaseCancellationToken>(), {});
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.allocatedBytes, 1000u);
    EXPECT_LE(f.allocator->allocatedTotal(), 1000u);
    EXPECT_EQ(report.releasedBytes, report.allocatedBytes);
}

TEST(PerformanceRAMReleaseProductGateTest, TheProcessIsTheKernelsFirstChoiceOnlyDuringTheRun) {
    GateFixture f;
    std::optional<int> duringRun;
    // Reads the score from inside an allocation, the one point where the test can look while the
    // run is under way.
    f.allocator->onAllocate = [&](const PerformanceRAMReleaseChunk&) {
        duringRun = platform::ScopedOomScoreAdjustment::read(f.oomPath);
    };
    f.runner()(std::make_shared<PerformanceRAMReleaseCancellationToken>(), {});
    EXPECT_EQ(duringRun, 1000);
    // The runner was a temporary and is gone by now, so the old value of 0 must be back in the
    // file.
    EXPECT_EQ(platform::ScopedOomScoreAdjustment::read(f.oomPath), 0);
}

TEST(PerformanceRAMReleaseProductGateTest, TheDefaultPlanIsCappedByAvailableMemory) {
    const auto plan = PerformanceRAMReleaseProductGatePolicy::defaultPlan(
        platform::MemoryAvailability{16ull << 30, 1ull << 30});
    // Half of the 1 GiB available, not of the 16 GiB total. It holds two chunks of 256 MiB.
    EXPECT_EQ(plan.maximumBytes, 512ull << 20);
    EXPECT_EQ(plan.chunkBytes, 268'435'456u);
    EXPECT_EQ(plan.minimumReclaimableBytes, 268'435'456u);
    EXPECT_EQ(plan.maximumPressureScore, 0.95);
    EXPECT_EQ(plan.timeout, 120);
    EXPECT_EQ(plan.cooldown, 30);
    EXPECT_EQ(plan.interChunkDelay, 0.18);
    EXPECT_EQ(plan.holdDuration, 12);
    // Half of this availability is still far above the fixed ceiling, so the ceiling decides.
    EXPECT_EQ(PerformanceRAMReleaseProductGatePolicy::defaultPlan(
                  platform::MemoryAvailability{0, UINT64_MAX / 2})
                  .maximumBytes,
              PerformanceRAMReleaseSafety::uncappedMaximumBytes());
}

}  // namespace
}  // namespace brivane
