// The in-process memory release against its promises: the cool-down holds a release
// back, a cancelled or failed release gives back every chunk it took, a release reports
// its phases, and the real allocator keeps to its limit and its accounts. Only the last
// fixture reserves memory, two chunks of 64 KiB.
#include <memory>

#include "performance/memory/performance_ram_release_operation.h"
#include "performance/memory/performance_ram_release_preflight.h"
#include "performance/memory/performance_ram_release_system_allocator.h"
#include "performance/memory/system_memory_pressure_monitor.h"
#include "performance/selftest/performance_safety_validation_doubles.h"
#include "performance/selftest/performance_safety_validation_groups.h"

namespace brivane::performance_selftest {

namespace {

using RamReleaseOutcome = PerformanceRAMReleaseOutcome;
using Phase = PerformanceRAMReleaseProgress::Phase;

// Sizes in the plans and in the real allocator are multiples of this. A plan may take 3 chunks,
// 196608 bytes, and the real allocator may hold 2, 131072 bytes. It is 64 bits wide, so the
// products below are computed in that width.
constexpr std::uint64_t kChunk = 65536;

// The plan the cases share. Only the progress case passes a hold, because it has to see the
// holding phase; the others keep zero and finish sooner.
PerformanceRAMReleasePlan fixturePlan(double holdDuration = 0) {
    PerformanceRAMReleasePlan plan;
    plan.maximumBytes = 3 * kChunk;
    plan.chunkBytes = kChunk;
    plan.minimumReclaimableBytes = kChunk;
    plan.maximumPressureScore = 0.95;
    plan.timeout = 4.0;
    // Has to stay above the 20 seconds that lie between the two times in the cool-down check, or
    // that check would no longer find a release to hold back.
    plan.cooldown = 60.0;
    plan.interChunkDelay = 0;
    plan.holdDuration = holdDuration;
    return plan;
}

// Fixed times keep the cool-down check independent of the real clock. Only the distance between
// two of them matters to it.
platform::WallTime secondsAfterEpoch(int seconds) {
    return platform::WallTime(std::chrono::seconds(seconds));
}

// Builds an operation whose inputs are replaced by fixtures and runs it to its report. The
// allocator is moved in from a by-value pointer, so the caller keeps its own reference and can
// look at the chunks still active after the operation is gone.
PerformanceRAMReleaseOperationReport runRelease(
    const PerformanceRAMReleasePlan& plan, std::shared_ptr<FixtureRAMAllocator> allocator,
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
    const PerformanceRAMReleaseProgressCallback& progress = {}) {
    PerformanceRAMReleaseOperation operation;
    operation.preflight.requestedPlan = plan;
    operation.allocator = std::move(allocator);
    // A fixed reading, so the result does not depend on how loaded this machine's memory is.
    operation.memoryPressure = [] { return std::optional(fixtureMemoryPressureSnapshot()); };
    operation.pressureMonitor = std::make_shared<SystemMemoryPressureMonitor>();
    // An empty value means no earlier release. The plan still carries its 60 second cool-down, but
    // there is no run to count it from, so several cases can run one after the other.
    operation.lastRunAt = [] { return std::optional<platform::WallTime>(); };
    operation.now = platform::wallNow;
    return operation.run(token, progress);
}

// Compares two separate accounts: the allocator's list of live chunks and the byte totals in the
// report. A run that took nothing passes as well, since 0 equals 0, which is why callers check the
// outcome on its own.
bool cleanedUp(const FixtureRAMAllocator& allocator,
               const PerformanceRAMReleaseOperationReport& report) {
    return allocator.activeChunks().empty() && report.allocatedBytes == report.releasedBytes;
}

}  // namespace

// Runs the cases in turn and collects failures without stopping at the first, so an empty result
// means success. Each operation case has its own token and allocator, and no state passes from one
// to the next.
Failures validateRAMReleaseFixtures() {
    Failures failures;

    PerformanceRAMReleasePreflight preflight;
    preflight.requestedPlan = fixturePlan();
    // The release is asked for at second 100 and the last one ran at second 80. The 20 seconds
    // between them are fewer than the 60 the plan demands, so the answer must be a refusal.
    if (preflight
            .evaluate(
                {secondsAfterEpoch(100), fixtureMemoryPressureSnapshot(), secondsAfterEpoch(80)})
            .isAllowed())
        failures.push_back(
            failure("ram.preflight.cooldown", "recent RAM release should be blocked by cooldown"));

    {
        const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
        // The allocator holds the same token as the operation. Nothing else in this block cancels,
        // so the cancel comes from inside the run and needs no second thread or timing.
        const auto allocator = std::make_shared<FixtureRAMAllocator>(std::nullopt, 2, token);
        const auto report = runRelease(fixturePlan(), allocator, token);
        if (report.outcome != RamReleaseOutcome::cancelled)
            failures.push_back(failure(
                "ram.operation.cancel.outcome",
                "expected cancelled outcome, got " + std::string(caseName(report.outcome))));
        if (!cleanedUp(*allocator, report))
            failures.push_back(failure("ram.operation.cancel.cleanup",
                                       "cancelled RAM release should free all allocated chunks"));
    }
    {
        // This token is never cancelled, so the bad outcome has to come from the allocator.
        const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
        const auto allocator = std::make_shared<FixtureRAMAllocator>(1);
        const auto report = runRelease(fixturePlan(), allocator, token);
        if (report.outcome != RamReleaseOutcome::failed)
            failures.push_back(
                failure("ram.operation.failure.outcome",
                        "expected failed outcome, got " + std::string(caseName(report.outcome))));
        if (!cleanedUp(*allocator, report))
            failures.push_back(failure("ram.operation.failure.cleanup",
                                       "failed RAM release should free already allocated chunks"));
    }
    {
        const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
        const auto allocator = std::make_shared<FixtureRAMAllocator>();
        // Captured by reference in the progress callback. That holds because the run finishes, and
        // its operation is destroyed, before this block ends.
        FixtureRAMProgressRecorder recorder;
        const auto report = runRelease(fixturePlan(0.01), allocator, token,
                                       [&recorder](const PerformanceRAMReleaseProgress& progress) {
                                           recorder.record(progress);
                                       });
        if (report.outcome != RamReleaseOutcome::completed)
            failures.push_back(
                failure("ram.operation.progress.outcome", "progress fixture should complete"));
        const auto events = recorder.events();
        // Looks for at least one event of a phase, wherever it stands in the list. With needsBytes
        // set, an allocating event that still reports 0 bytes does not count.
        const auto seen = [&](Phase phase, bool needsBytes) {
            return std::any_of(events.begin(), events.end(), [&](const auto& event) {
                return event.phase == phase && (!needsBytes || event.allocatedBytes > 0);
            });
        };
        if (!seen(Phase::allocating, true) || !seen(Phase::holding, false) ||
            !seen(Phase::releasing, false))
            failures.push_back(
                failure("ram.operation.progress.sequence",
                        "RAM release should expose allocation, hold, and release progress"));
    }

    // The limit of 131072 bytes fits a and b exactly. Adding c would make 196608, so c is the
    // first chunk to be refused.
    PerformanceRAMReleaseSystemAllocator allocator(kChunk, 2 * kChunk);
    const PerformanceRAMReleaseChunk a{platform::Uuid::random(), kChunk};
    const PerformanceRAMReleaseChunk b{platform::Uuid::random(), kChunk};
    const PerformanceRAMReleaseChunk c{platform::Uuid::random(), kChunk};
    // Guards the limit check. If a or b could not be allocated, the limit would not be reached,
    // and accepting c would prove nothing.
    bool allocated = true;
    try {
        allocator.allocate(a);
        allocator.allocate(b);
    } catch (const std::exception&) {
        allocated = false;
        failures.push_back(failure("ram.systemAllocator.allocate",
                                   "fixture-sized allocations should succeed before the limit"));
    }
    if (allocated) {
        try {
            allocator.allocate(c);
            failures.push_back(failure("ram.systemAllocator.limit",
                                       "allocator should reject chunks above outstanding limit"));
        } catch (const std::exception&) {
            // The refusal is what the limit is for.
        }
    }
    // Taken after c was refused, so this also shows that a refused chunk leaves no trace in the
    // count or the bytes.
    if (allocator.liveAllocationCount() != 2 || allocator.outstandingBytes() != 2 * kChunk)
        failures.push_back(failure("ram.systemAllocator.accounting",
                                   "allocator should track active fixture chunks"));
    // Only a and b are given back, as c was not accepted. Both accounts must then return to zero.
    allocator.release(a);
    allocator.release(b);
    if (allocator.liveAllocationCount() != 0 || allocator.outstandingBytes() != 0)
        failures.push_back(
            failure("ram.systemAllocator.cleanup", "allocator should release all fixture chunks"));
    return failures;
}

}  // namespace brivane::performance_selftest
