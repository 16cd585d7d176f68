// One in-process memory release, start to end: the preflight, parallel workers that
// allocate and write chunks until the target or a stop condition, a short hold that keeps
// the chunks resident, and the release of every chunk. Returns only once everything it
// allocated has been given back, whichever way it ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "performance/memory/performance_ram_release_cancellation_token.h"
#include "performance/memory/performance_ram_release_chunk.h"
#include "performance/memory/performance_ram_release_chunk_allocating.h"
#include "performance/memory/performance_ram_release_operation_report.h"
#include "performance/memory/performance_ram_release_preflight.h"
#include "performance/memory/performance_ram_release_progress.h"
#include "performance/memory/system_memory_pressure_monitor.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "platform/core/clock.h"

namespace brivane {

using PerformanceMemoryPressureProvider =
    std::function<std::optional<PerformanceMemoryPressureSnapshot>()>;
using PerformanceRAMReleaseLastRunProvider = std::function<std::optional<platform::WallTime>()>;
using PerformanceRAMReleaseClock = std::function<platform::WallTime()>;
// Blocks the calling thread for that many seconds.
using PerformanceRAMReleaseSleeper = std::function<void(double seconds)>;

struct PerformanceRAMReleaseOperation {
    PerformanceRAMReleasePreflight preflight;
    std::shared_ptr<PerformanceRAMReleaseChunkAllocating> allocator;
    // Called from several workers at once.
    PerformanceMemoryPressureProvider memoryPressure;
    std::shared_ptr<const PerformanceRAMReleasePressureMonitoring> pressureMonitor;
    PerformanceRAMReleaseLastRunProvider lastRunAt;
    PerformanceRAMReleaseClock now = platform::wallNow;
    // The number of allocation workers: the active processors, at least 2.
    int workerCount = defaultWorkerCount();
    PerformanceRAMReleaseSleeper sleep = sleepSeconds;

    // Never throws. `progress` may be empty; it is called on this thread and on the
    // workers', possibly at once.
    PerformanceRAMReleaseOperationReport run(
        const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
        const PerformanceRAMReleaseProgressCallback& progress) const;

    static int defaultWorkerCount();
    static void sleepSeconds(double seconds);

    static std::string completedText();
    static std::string cancelledText();
    static std::string timedOutText();
    static std::string allocationFailedText();
};

}  // namespace brivane
