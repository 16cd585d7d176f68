/*
 * Takes memory in chunks on several workers at once, keeps it resident for a while and then gives
 * it back. A preflight decision comes first and supplies the plan with its target, timeout,
 * pressure limit and hold time. The workers record chunks, byte sum and the first stop reason in
 * one locked state, which is read without the lock once they have all finished. Stopping for
 * memory pressure counts as completion and goes on to the hold; cancellation, timeout or a refused
 * allocation skips it. Past the preflight, these ends share one release loop.
 */
#include "performance/memory/performance_ram_release_operation.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/uuid.h"
#include "platform/dispatch/dispatch_group.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/text/localization.h"

namespace brivane {

namespace {

using Phase = PerformanceRAMReleaseProgress::Phase;

// What the workers of one run share; every field changes only under the lock.
struct ParallelAllocState {
    std::mutex lock;
    std::vector<PerformanceRAMReleaseChunk> chunks;
    std::uint64_t allocatedBytes = 0;
    std::optional<std::string> stopReason;

    // The first reason wins, so the outcome does not depend on which worker stops last. Recording
    // one does not end the other workers; each stops at a check of its own or when its share is
    // done.
    void stop(const char* reason) {
        std::lock_guard guard(lock);
        if (!stopReason)
            stopReason = reason;
    }
};

// A progress callback that throws must not leave chunks behind.
void report(const PerformanceRAMReleaseProgressCallback& progress, Phase phase,
            std::uint64_t allocated, std::uint64_t target, int chunks) {
    if (!progress)
        return;
    try {
        progress(PerformanceRAMReleaseProgress{phase, allocated, target, chunks});
    } catch (...) {
    }
}

// A missing or throwing provider both mean "no reading", which the report and the worker's
// pressure check accept.
std::optional<PerformanceMemoryPressureSnapshot> snapshot(
    const PerformanceMemoryPressureProvider& provider) {
    if (!provider)
        return std::nullopt;
    try {
        return provider();
    } catch (...) {
        return std::nullopt;
    }
}

double secondsBetween(platform::WallTime from, platform::WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

// (wired + compressed) / counted pages at or above the limit; with nothing counted,
// only a limit of 0 stops.
bool pressureReached(const PerformanceMemoryPressureSnapshot& s, double limit) {
    // With 400 free, 300 active, 100 inactive, 150 wired and 50 compressed pages, the score is 200
    // / 1000 = 0.2: a limit of 0.2 stops, one of 0.25 does not. Overflowing sums are held at the
    // maximum instead of wrapping to a small total.
    std::uint64_t total = 0;
    for (const std::uint64_t pages : {s.freePages, s.activePages, s.inactivePages,
                                      s.speculativePages, s.wiredPages, s.compressedPages}) {
        if (__builtin_add_overflow(total, pages, &total))
            total = UINT64_MAX;
    }
    if (total == 0)
        return limit <= 0;
    std::uint64_t pressured = 0;
    if (__builtin_add_overflow(s.wiredPages, s.compressedPages, &pressured))
        pressured = UINT64_MAX;
    const double score = static_cast<double>(pressured) / static_cast<double>(total);
    return std::min(1.0, score) >= limit;
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; 0, 1 and 2 all give 2 workers, 8
// gives 8.
int PerformanceRAMReleaseOperation::defaultWorkerCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors >= 3 ? static_cast<int>(processors) : 2;
}

void PerformanceRAMReleaseOperation::sleepSeconds(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Blocks the caller until all chunks have been through the release loop. The progress callback is
// also called from the worker threads, so it must bear concurrent calls.
PerformanceRAMReleaseOperationReport PerformanceRAMReleaseOperation::run(
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
    const PerformanceRAMReleaseProgressCallback& progress) const {
    // Without a token the run cannot be cancelled, and without a monitor the level reads as
    // normal, leaving the snapshot score as the only pressure check.
    const auto isCancelled = [&token] { return token && token->isCancelled(); };
    const auto level = [this] {
        return pressureMonitor ? pressureMonitor->current() : MemoryPressureLevel::normal;
    };

    PerformanceRAMReleaseOperationReport result;
    result.startedAt = now();
    result.memoryPressureBefore = snapshot(memoryPressure);
    report(progress, Phase::preflight, 0, 0, 0);

    // If the last run time cannot be read, the preflight is asked as though none were known.
    std::optional<platform::WallTime> lastRun;
    try {
        if (lastRunAt)
            lastRun = lastRunAt();
    } catch (...) {
    }
    const PerformanceRAMReleasePreflightDecision decision =
        preflight.evaluate({result.startedAt, result.memoryPressureBefore, lastRun});
    // Nothing has been allocated yet, so this exit needs no clean-up, but it still reports the
    // finished phase to the listener.
    if (!decision.isAllowed()) {
        result.outcome = PerformanceRAMReleaseOutcome::blocked;
        result.message = *decision.reason();
        result.finishedAt = now();
        result.memoryPressureAfter = snapshot(memoryPressure);
        report(progress, Phase::finished, 0, 0, 0);
        return result;
    }

    const PerformanceRAMReleasePlan plan = *decision.plan();
    const std::uint64_t target = plan.maximumBytes;
    report(progress, Phase::allocating, 0, target, 0);

    // Rounded down, so the workers together never pass the target: 1000 bytes over 3 workers is
    // 333 each, 999 in all.
    const int workers = std::max(2, workerCount);
    const std::uint64_t share = target / static_cast<std::uint64_t>(workers);
    auto state = std::make_shared<ParallelAllocState>();
    const platform::WallTime startedAt = result.startedAt;

    // Captures the locals of run by reference, which holds only because run waits for the group
    // before they go out of scope.
    const auto worker = [&, state] {
        std::uint64_t done = 0;
        if (!allocator)
            return state->stop("alloc.limit");
        try {
            while (done < share) {
                // Checked again before each chunk, cancellation first, so that a cancelled worker
                // does not report a timeout that is due in the same pass.
                if (isCancelled())
                    return state->stop("cancelled");
                if (secondsBetween(startedAt, now()) >= plan.timeout)
                    return state->stop("timeout");
                if (level() == MemoryPressureLevel::critical)
                    return state->stop("kernel.critical");
                if (const auto fresh = snapshot(memoryPressure);
                    fresh && pressureReached(*fresh, plan.maximumPressureScore)) {
                    return state->stop("pressure");
                }
                // The last chunk is cut to fit: a share of 250 with chunks of 100 gives 100, 100
                // and 50.
                const PerformanceRAMReleaseChunk chunk{platform::Uuid::random(),
                                                       std::min(share - done, plan.chunkBytes)};
                try {
                    // Done outside the lock, so workers can allocate in parallel.
                    allocator->allocate(chunk);
                } catch (...) {
                    // An allocator that recorded part of the chunk before refusing still
                    // gives it back; an unknown chunk is ignored.
                    try {
                        allocator->release(chunk);
                    } catch (...) {
                    }
                    return state->stop("alloc.limit");
                }
                done += chunk.bytes;
                std::uint64_t allocated = 0;
                int count = 0;
                {
                    // The totals are copied under the lock and reported after it is freed, so a
                    // slow callback does not hold up the others. Reports from different workers
                    // may therefore arrive out of order.
                    std::lock_guard guard(state->lock);
                    state->chunks.push_back(chunk);
                    state->allocatedBytes += chunk.bytes;
                    allocated = state->allocatedBytes;
                    count = static_cast<int>(state->chunks.size());
                }
                report(progress, Phase::allocating, allocated, target, count);
                if (plan.interChunkDelay > 0)
                    sleep(plan.interChunkDelay);
            }
        } catch (...) {
            // Keeps an exception from the clock, the monitor or the sleeper from escaping into the
            // queue; it ends this worker as a failed allocation.
            state->stop("alloc.limit");
        }
    };

    // A target smaller than the number of workers gives a share of 0: no worker starts, and the
    // run goes on with no chunks.
    if (share > 0) {
        platform::DispatchGroup group;
        const platform::DispatchQueue queue =
            platform::globalQueue(platform::QualityOfService::userInitiated);
        for (int index = 0; index < workers; ++index)
            group.async(queue, worker);
        group.wait();
    }

    // Every worker has left the group; the state is read alone from here on.
    const std::vector<PerformanceRAMReleaseChunk> chunks = std::move(state->chunks);
    const std::uint64_t allocatedBytes = state->allocatedBytes;
    const int chunkCount = static_cast<int>(chunks.size());
    // A cancellation that came while the last chunks were being taken, after every worker
    // had looked, still ends the run as cancelled.
    const std::string reason =
        state->stopReason.value_or(isCancelled() ? std::string("cancelled") : std::string());

    // "pressure" and "kernel.critical" match no branch below: reaching the limit is an expected
    // end, so the outcome stays completed and the chunks are held.
    bool hold = true;
    result.outcome = PerformanceRAMReleaseOutcome::completed;
    result.message = completedText();
    if (reason == "cancelled") {
        result.outcome = PerformanceRAMReleaseOutcome::cancelled;
        result.message = cancelledText();
        hold = false;
    } else if (reason == "timeout") {
        result.outcome = PerformanceRAMReleaseOutcome::timedOut;
        result.message = timedOutText();
        hold = false;
    } else if (reason == "alloc.limit") {
        result.outcome = PerformanceRAMReleaseOutcome::failed;
        result.message = allocationFailedText();
        hold = false;
    }

    if (hold && plan.holdDuration > 0) {
        report(progress, Phase::holding, allocatedBytes, target, chunkCount);
        const platform::WallTime holdStart = now();
        // A cancellation here changes the outcome but only leaves the loop, so the chunks are
        // still released below.
        while (secondsBetween(holdStart, now()) < plan.holdDuration) {
            if (isCancelled()) {
                result.outcome = PerformanceRAMReleaseOutcome::cancelled;
                result.message = cancelledText();
                break;
            }
            const MemoryPressureLevel current = level();
            // At the critical level the pages are left alone, since touching them would add to the
            // pressure.
            if (current != MemoryPressureLevel::critical && allocator) {
                try {
                    allocator->touchLiveAllocations();
                } catch (...) {
                }
            }
            // Waits longer as pressure rises, from 0.05 to 0.25 seconds; this is also about how
            // long a cancellation can go unnoticed.
            sleep(current == MemoryPressureLevel::normal    ? 0.05
                  : current == MemoryPressureLevel::warning ? 0.2
                                                            : 0.25);
        }
    }

    report(progress, Phase::releasing, allocatedBytes, target, chunkCount);
    std::uint64_t releasedBytes = 0;
    // Newest first. Each release has its own handler, so one that throws does not keep the rest
    // from being given back.
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) {
        try {
            if (allocator)
                allocator->release(*chunk);
        } catch (...) {
        }
        releasedBytes += chunk->bytes;
    }

    // Read after the loop, so the second snapshot shows memory without the chunks.
    result.finishedAt = now();
    result.memoryPressureAfter = snapshot(memoryPressure);
    result.allocatedBytes = allocatedBytes;
    result.releasedBytes = releasedBytes;
    result.chunkCount = chunkCount;
    report(progress, Phase::finished, allocatedBytes, target, chunkCount);
    return result;
}

// Also the text of a run whose allocation was cut short by memory pressure.
std::string PerformanceRAMReleaseOperation::completedText() {
    return platform::L("performance.capability.release_ram.operation.completed",
                       "RAM release is complete.");
}

// Serves a cancellation during allocation as well as one during the hold.
std::string PerformanceRAMReleaseOperation::cancelledText() {
    return platform::L("performance.capability.release_ram.operation.cancelled",
                       "RAM release was cancelled, and the temporary memory chunks were "
                       "cleaned up.");
}

std::string PerformanceRAMReleaseOperation::timedOutText() {
    return platform::L("performance.capability.release_ram.operation.timed_out",
                       "RAM release timed out, and the temporary memory chunks were cleaned up.");
}

std::string PerformanceRAMReleaseOperation::allocationFailedText() {
    return platform::L("performance.capability.release_ram.operation.allocation_failed",
                       "RAM release allocation failed, and the temporary memory chunks were "
                       "cleaned up.");
}

}  // namespace brivane
