/*
 * Turns a gate state into a callable runner. A closed gate gives one that throws its reason; an
 * open gate gives one that, on each call, reads the available memory, raises the out-of-memory
 * preference, caps the plan and runs a new operation. Capping per call matters because the
 * available memory may have changed since defaultPlan worked out its target.
 */
#include "performance/memory/performance_ram_release_product_gate.h"

#include "performance/memory/performance_ram_release_safety.h"

namespace brivane {

PerformanceRAMReleaseRunner PerformanceRAMReleaseProductGatePolicy::makeRunner(
    const PerformanceAuditStore& auditStore,
    std::shared_ptr<PerformanceRAMReleaseChunkAllocating> allocator,
    PerformanceMemoryPressureProvider memoryPressure, PerformanceRAMReleaseClock clock,
    PerformanceRAMReleaseRunEnvironment environment) const {
    // The reason is copied into the lambda, so the runner does not depend on this policy staying
    // alive.
    if (const std::string* reason = state.reason()) {
        return [reason = *reason](const std::shared_ptr<PerformanceRAMReleaseCancellationToken>&,
                                  const PerformanceRAMReleaseProgressCallback&)
                   -> PerformanceRAMReleaseOperationReport {
            throw PerformanceRAMReleaseLiveGateError::liveExecutionDisabled(reason);
        };
    }
    // The state holds either a reason or a plan, so plan() is not null here.
    return [plan = *state.plan(), auditStore, allocator = std::move(allocator),
            memoryPressure = std::move(memoryPressure), clock = std::move(clock),
            environment = std::move(environment)](
               const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
               const PerformanceRAMReleaseProgressCallback& progress) {
        // Stays empty when no reader is set or the reader throws; the safe share then counts as 0.
        std::optional<platform::MemoryAvailability> memory;
        try {
            if (environment.memoryAvailability)
                memory = environment.memoryAvailability();
        } catch (...) {
        }
        // Must be a named local: it lasts until run has returned, so it covers the whole
        // operation.
        const platform::ScopedOomScoreAdjustment oomPreference(
            platform::ScopedOomScoreAdjustment::kMaximum, environment.oomScoreAdjustmentPath);
        // Initialised by position, so these values must follow the field order of
        // PerformanceRAMReleaseOperation.
        PerformanceRAMReleaseOperation operation{
            PerformanceRAMReleasePreflight{PerformanceRAMReleaseSafety::capped(plan, memory)},
            allocator,
            memoryPressure,
            environment.makeMonitor ? environment.makeMonitor() : nullptr,
            [auditStore] { return auditStore.latestSuccessfulRAMReleaseTimestamp(); },
            clock ? clock : PerformanceRAMReleaseClock(platform::wallNow),
            environment.workerCount,
            environment.sleep
                ? environment.sleep
                : PerformanceRAMReleaseSleeper(PerformanceRAMReleaseOperation::sleepSeconds)};
        return operation.run(token, progress);
    };
}

PerformanceRAMReleasePlan PerformanceRAMReleaseProductGatePolicy::defaultPlan(
    const std::optional<platform::MemoryAvailability>& memory) {
    PerformanceRAMReleasePlan plan;
    // With 16 GiB physical and 6 GiB available, the target is min(16, 3) = 3 GiB, or twelve
    // chunks' worth.
    plan.maximumBytes = PerformanceRAMReleaseSafety::capped(
        PerformanceRAMReleaseSafety::uncappedMaximumBytes(), memory);
    plan.chunkBytes = 268'435'456;
    plan.minimumReclaimableBytes = 268'435'456;
    plan.maximumPressureScore = 0.95;
    plan.timeout = 120;
    plan.cooldown = 30;
    plan.interChunkDelay = 0.18;
    plan.holdDuration = 12;
    return plan;
}

const PerformanceRAMReleaseRunner& PerformanceRAMReleaseProductGatePolicy::disabledRunner() {
    // The null allocator and empty functions are never used, because a closed gate returns its
    // throwing lambda first.
    static const PerformanceRAMReleaseRunner runner =
        PerformanceRAMReleaseProductGatePolicy{
            PerformanceRAMReleaseProductGateState::disabled(kDisabledReason)}
            .makeRunner(PerformanceAuditStore{}, nullptr, {}, {});
    return runner;
}

}  // namespace brivane
