/*
 * Runs the RAM release operation with test doubles and checks its report, its progress and that
 * each allocated chunk is given back. A run goes through a preflight, then several workers
 * allocate their shares in chunks, then the chunks are held, released and the end is reported. The
 * tests break in at each stage by cancellation, allocator refusal, memory pressure, timeout or a
 * throwing callback. Time is simulated: sleeping only moves a shared clock, so holds and timeouts
 * need no real waiting. The last two tests use the system allocator and no allocator at all.
 */
#include "performance/memory/performance_ram_release_operation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>
#include <vector>

#include "performance/memory/performance_ram_release_system_allocator.h"
#include "performance_memory/ram_release_doubles.h"

namespace brivane {
namespace {

using Phase = PerformanceRAMReleaseProgress::Phase;
using ram_test::RecordingAllocator;
using ram_test::SteppedClock;

// Owns the doubles of one run and the progress it reports. Operations and recorders made here
// point back to the fixture, so it must outlive them.
struct Fixture {
    std::shared_ptr<RecordingAllocator> allocator = std::make_shared<RecordingAllocator>();
    std::shared_ptr<FixedMemoryPressureMonitor> monitor =
        std::make_shared<FixedMemoryPressureMonitor>();
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::optional<PerformanceMemoryPressureSnapshot> snapshot = ram_test::relaxedSnapshot();
    // Left empty, so no earlier run can hold the preflight back.
    std::optional<platform::WallTime> lastRun;
    std::mutex progressLock;
    std::vector<PerformanceRAMReleaseProgress> progress;

    PerformanceRAMReleaseOperation operation(PerformanceRAMReleasePlan plan, int workers = 3) {
        return PerformanceRAMReleaseOperation{
            PerformanceRAMReleasePreflight{plan},
            allocator,
            [this] { return snapshot; },
            monitor,
            [this] { return lastRun; },
            [clock = clock] { return clock->now(); },
            workers,
            [clock = clock](double seconds) { clock->advance(seconds); }};
    }

    PerformanceRAMReleaseProgressCallback recorder(
        std::function<void(const PerformanceRAMReleaseProgress&)> also = {}) {
        // Workers report from their own threads, so the list is guarded. The extra callback runs
        // after the lock is let go; it may therefore take its time or cancel the run, but several
        // workers can be in it at once.
        return [this, also](const PerformanceRAMReleaseProgress& value) {
            {
                std::lock_guard guard(progressLock);
                progress.push_back(value);
            }
            if (also)
                also(value);
        };
    }

    // Merges a row of allocating reports into one entry, since their number depends on the chunks.
    // A repeat of another phase is kept, so a phase reported twice by mistake would show. It reads
    // the list without the lock and is meant for use after the run has returned.
    std::vector<Phase> phases() {
        std::vector<Phase> result;
        for (const auto& value : progress) {
            if (result.empty() || result.back() != value.phase || value.phase != Phase::allocating)
                result.push_back(value.phase);
        }
        return result;
    }
};

// The hold time matters to the tests that cancel: 0 leaves no hold to interrupt, a long one gives
// room for it.
PerformanceRAMReleasePlan plan(std::uint64_t maximum, std::uint64_t chunk, double hold = 1) {
    return {maximum, chunk, 0, 0.95, 10, 0, 0, hold};
}

// Compares the report with the allocator's own books, so that a report which merely claims a full
// release does not pass.
void expectEverythingReturned(const PerformanceRAMReleaseOperationReport& report,
                              const RecordingAllocator& allocator) {
    EXPECT_EQ(report.releasedBytes, report.allocatedBytes);
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_EQ(allocator.releasedTotal(), allocator.allocatedTotal());
    EXPECT_EQ(report.allocatedBytes, allocator.allocatedTotal());
}

TEST(PerformanceRAMReleaseOperationTest, SharesAreSplitIntoChunksAndTheRemainderIsLeft) {
    Fixture f;
    const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    const auto report = f.operation(plan(1000, 256)).run(token, f.recorder());

    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.message, "RAM release is complete.");
    // 1000 over three workers is 333 each, and the remainder of 1 is dropped. Each share is split
    // into 256 and 77, which makes 6 chunks and 999 bytes.
    EXPECT_EQ(report.allocatedBytes, 999u);
    EXPECT_EQ(report.chunkCount, 6);
    expectEverythingReturned(report, *f.allocator);
    EXPECT_GT(f.allocator->touches(), 0);

    EXPECT_EQ(f.phases(), (std::vector<Phase>{Phase::preflight, Phase::allocating, Phase::holding,
                                              Phase::releasing, Phase::finished}));
    EXPECT_EQ(f.progress.front(), (PerformanceRAMReleaseProgress{Phase::preflight, 0, 0, 0}));
    EXPECT_EQ(f.progress[1], (PerformanceRAMReleaseProgress{Phase::allocating, 0, 1000, 0}));
    // The target stays at 1000 to the end, although only 999 could be allocated.
    EXPECT_EQ(f.progress.back(), (PerformanceRAMReleaseProgress{Phase::finished, 999, 1000, 6}));
    // One report per chunk, from the worker that made it.
    EXPECT_EQ(f.progress.size(), 2u + 6u + 3u);
}

// 2 over three workers is 0 each, so no worker calls the allocator. An empty run still passes
// through the hold and counts as completed.
TEST(PerformanceRAMReleaseOperationTest, ATargetBelowTheWorkerCountAllocatesNothingButHolds) {
    Fixture f;
    const auto report =
        f.operation(plan(2, 1), 3)
            .run(std::make_shared<PerformanceRAMReleaseCancellationToken>(), f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.allocatedBytes, 0u);
    EXPECT_EQ(f.allocator->calls(), 0);
    EXPECT_NE(std::find_if(f.progress.begin(), f.progress.end(),
                           [](const auto& p) { return p.phase == Phase::holding; }),
              f.progress.end());
}

TEST(PerformanceRAMReleaseOperationTest, ABlockedPreflightAllocatesNothing) {
    Fixture f;
    // No snapshot means that the pressure is unknown, and the preflight blocks the run.
    f.snapshot.reset();
    const auto report = f.operation(plan(1000, 256)).run(nullptr, f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::blocked);
    EXPECT_EQ(report.message,
              "Brivane couldn't read current memory pressure, so it will not release RAM.");
    EXPECT_EQ(f.allocator->calls(), 0);
    // The target is 0 in both reports, because a blocked run never gets as far as setting one.
    EXPECT_EQ(f.progress, (std::vector<PerformanceRAMReleaseProgress>{{Phase::preflight, 0, 0, 0},
                                                                      {Phase::finished, 0, 0, 0}}));
}

TEST(PerformanceRAMReleaseOperationTest, ACancelledTokenStopsEveryWorkerBeforeItsFirstChunk) {
    Fixture f;
    const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    // Cancelled before the run starts, so the workers find it on their first look and the hold
    // touches nothing.
    token->cancel();
    const auto report = f.operation(plan(1000, 256)).run(token, f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::cancelled);
    EXPECT_EQ(report.message,
              "RAM release was cancelled, and the temporary memory chunks were cleaned up.");
    EXPECT_EQ(report.allocatedBytes, 0u);
    EXPECT_EQ(f.allocator->touches(), 0);
}

TEST(PerformanceRAMReleaseOperationTest, ACancelAfterTheLastChunkStillEndsTheRunCancelled) {
    // One chunk per worker: no worker looks at the token again after its chunk.
    Fixture f;
    const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    const auto report = f.operation(plan(1500, 500, 0))
                            .run(token, f.recorder([&](const PerformanceRAMReleaseProgress& p) {
                                // 1500 over three workers is 500 each, exactly one chunk, so the
                                // third chunk is the last. The cancel comes from the worker that
                                // reports it, and only a look at the token after the workers are
                                // done can notice it.
                                if (p.phase == Phase::allocating && p.chunkCount == 3)
                                    token->cancel();
                            }));
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::cancelled);
    expectEverythingReturned(report, *f.allocator);
}

TEST(PerformanceRAMReleaseOperationTest, CancellingDuringTheHoldEndsItAndReleasesEverything) {
    Fixture f;
    const auto token = std::make_shared<PerformanceRAMReleaseCancellationToken>();
    // Starts at -1, which no touch count can equal, so the test also fails if the hold is never
    // reported.
    int touchesWhenCancelled = -1;
    const auto report = f.operation(plan(3000, 500, 12))
                            .run(token, f.recorder([&](const PerformanceRAMReleaseProgress& p) {
                                if (p.phase == Phase::holding) {
                                    // The count is taken just before the cancel. If it is
                                    // unchanged at the end, the hold touched no chunk after it.
                                    touchesWhenCancelled = f.allocator->touches();
                                    token->cancel();
                                }
                            }));
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::cancelled);
    // Each worker has a share of 1000 in two chunks of 500, and all six exist before the hold
    // begins, so the cancel can't reduce the total.
    EXPECT_EQ(report.allocatedBytes, 3000u);
    EXPECT_EQ(f.allocator->touches(), touchesWhenCancelled);
    expectEverythingReturned(report, *f.allocator);
}

TEST(PerformanceRAMReleaseOperationTest, AnAllocatorRefusalFailsTheRunAfterReleasingEverything) {
    Fixture f;
    // The third call is counted over all workers, so the schedule decides which of them is
    // refused. That is why the checks below allow a range.
    f.allocator->failOnCall = 3;
    const auto report =
        f.operation(plan(3000, 250))
            .run(std::make_shared<PerformanceRAMReleaseCancellationToken>(), f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::failed);
    EXPECT_EQ(report.message,
              "RAM release allocation failed, and the temporary memory chunks were cleaned up.");
    // The other workers finish their shares of 1000; the refused chunk is never counted,
    // and the refused worker stops after 0 to 2 chunks of its own.
    EXPECT_GE(report.allocatedBytes, 2000u);
    EXPECT_LE(report.allocatedBytes, 2500u);
    EXPECT_EQ(report.allocatedBytes % 250, 0u);
    // A failed run goes straight to the release; no chunk is touched because the hold is skipped.
    EXPECT_EQ(f.allocator->touches(), 0);
    expectEverythingReturned(report, *f.allocator);
}

// Critical pressure is not an error: the preflight passes, the workers stop before their first
// chunk, and the run still ends as completed.
TEST(PerformanceRAMReleaseOperationTest, CriticalKernelPressureStopsAllocationButStillHolds) {
    Fixture f;
    f.monitor->set(MemoryPressureLevel::critical);
    const auto report =
        f.operation(plan(1000, 256))
            .run(std::make_shared<PerformanceRAMReleaseCancellationToken>(), f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.allocatedBytes, 0u);
    EXPECT_EQ(f.allocator->touches(), 0);
    EXPECT_NE(std::find_if(f.progress.begin(), f.progress.end(),
                           [](const auto& p) { return p.phase == Phase::holding; }),
              f.progress.end());
}

TEST(PerformanceRAMReleaseOperationTest, PressureReachingTheLimitStopsAllocation) {
    // A score of exactly the limit passes the preflight but stops every worker.
    Fixture f;
    PerformanceRAMReleasePlan limited = plan(1000, 100);
    limited.maximumPressureScore = 0.25;
    auto snapshot = ram_test::relaxedSnapshot();
    // Four equal counts put the score at 0.25, a value that binary floating point holds exactly,
    // so the comparison with the limit does not hang on rounding.
    snapshot.freePages = snapshot.activePages = snapshot.inactivePages = snapshot.wiredPages = 100;
    f.snapshot = snapshot;
    const auto report = f.operation(limited).run(nullptr, {});
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.allocatedBytes, 0u);
    // Zero calls, not just zero bytes: the score is checked before the first chunk is asked for.
    EXPECT_EQ(f.allocator->calls(), 0);
}

TEST(PerformanceRAMReleaseOperationTest, TheTimeoutCountsFromTheStartAndSkipsTheHold) {
    Fixture f;
    PerformanceRAMReleasePlan slow = plan(100'000, 100);
    slow.timeout = 0.1;
    f.allocator->onAllocate = [clock = f.clock](const PerformanceRAMReleaseChunk&) {
        // Each allocation costs 0.04 seconds of simulated time, so three of them pass the limit of
        // 0.1. The plan would need about a thousand chunks, so the run can't finish first.
        clock->advance(0.04);
    };
    const auto report = f.operation(slow).run(
        std::make_shared<PerformanceRAMReleaseCancellationToken>(), f.recorder());
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::timedOut);
    EXPECT_EQ(report.message,
              "RAM release timed out, and the temporary memory chunks were cleaned up.");
    // The first chunks are made before the limit is reached, so there is something to clean up
    // after the timeout.
    EXPECT_GT(report.allocatedBytes, 0u);
    EXPECT_LT(report.allocatedBytes, 100'000u);
    EXPECT_EQ(f.allocator->touches(), 0);
    expectEverythingReturned(report, *f.allocator);
}

TEST(PerformanceRAMReleaseOperationTest, AThrowingProgressCallbackLeavesNoChunkBehind) {
    Fixture f;
    const auto report =
        f.operation(plan(1000, 100)).run(nullptr, [](const PerformanceRAMReleaseProgress&) {
            // Throws on each report, those from the workers included. An exception that left a
            // thread's function would end the process, so the operation has to catch it and go on.
            throw std::runtime_error("ui");
        });
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    expectEverythingReturned(report, *f.allocator);
}

TEST(PerformanceRAMReleaseSystemRunTest, TheSystemAllocatorGivesBackEveryChunkItWasGiven) {
    // Sizes are in whole pages, so the numbers hold on systems with 4 KiB and with larger pages
    // alike.
    const std::uint64_t page = static_cast<std::uint64_t>(::getpagesize());
    auto allocator = std::make_shared<PerformanceRAMReleaseSystemAllocator>(16 * page, 64 * page);
    auto clock = std::make_shared<SteppedClock>();
    const PerformanceRAMReleaseOperation operation{
        PerformanceRAMReleasePreflight{plan(40 * page, 7 * page, 0.5)},
        allocator,
        [] { return std::optional(ram_test::relaxedSnapshot()); },
        std::make_shared<FixedMemoryPressureMonitor>(),
        [] { return std::optional<platform::WallTime>(); },
        [clock] { return clock->now(); },
        2,
        [clock](double seconds) { clock->advance(seconds); }};
    const auto report = operation.run(nullptr, {});
    EXPECT_EQ(report.outcome, PerformanceRAMReleaseOutcome::completed);
    EXPECT_EQ(report.allocatedBytes, 40 * page);
    EXPECT_EQ(report.releasedBytes, report.allocatedBytes);
    // Two workers get 20 pages each and split them into 7, 7 and 6, which makes 6 chunks and
    // leaves no remainder.
    EXPECT_EQ(report.chunkCount, 6);
    // The allocator's own count must agree with the report: no bytes and no allocations left.
    EXPECT_EQ(allocator->outstandingBytes(), 0u);
    EXPECT_EQ(allocator->liveAllocationCount(), 0u);
}

// Allocator, monitor and the last-run reader are all empty here. The run must end as failed
// instead of calling through any of them.
TEST(PerformanceRAMReleaseSystemRunTest, AnOperationWithoutAnAllocatorFailsCleanly) {
    PerformanceRAMReleaseOperation operation{
        PerformanceRAMReleasePreflight{plan(1000, 100)},
        nullptr,
        [] { return std::optional(ram_test::relaxedSnapshot()); },
        nullptr,
        {}};
    // Replaces the default sleep, so that no step of the run can wait in real time.
    operation.sleep = [](double) {};
    EXPECT_EQ(operation.run(nullptr, {}).outcome, PerformanceRAMReleaseOutcome::failed);
}

}  // namespace
}  // namespace brivane
