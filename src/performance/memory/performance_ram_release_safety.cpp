/*
 * Computes the byte ceiling for a release and lowers a bare target or a whole plan to it.
 */
#include "performance/memory/performance_ram_release_safety.h"

#include <algorithm>

namespace brivane {

std::uint64_t PerformanceRAMReleaseSafety::safeBytes(
    const std::optional<platform::MemoryAvailability>& memory) {
    if (!memory)
        return 0;
    // The cast drops any fraction: 8 GiB available gives 4 GiB, and 5 bytes give 2.
    return static_cast<std::uint64_t>(static_cast<long double>(memory->availableBytes) *
                                      kAvailableMemoryShare);
}

std::uint64_t PerformanceRAMReleaseSafety::capped(
    std::uint64_t requested, const std::optional<platform::MemoryAvailability>& memory) {
    return std::min(requested, safeBytes(memory));
}

PerformanceRAMReleasePlan PerformanceRAMReleaseSafety::capped(
    PerformanceRAMReleasePlan plan, const std::optional<platform::MemoryAvailability>& memory) {
    // Only the target changes; effectivePlan later shrinks a chunk size that now exceeds it.
    plan.maximumBytes = capped(plan.maximumBytes, memory);
    return plan;
}

std::uint64_t PerformanceRAMReleaseSafety::uncappedMaximumBytes() {
    return std::max(platform::physicalMemoryBytes(), kMinimumMaximumBytes);
}

}  // namespace brivane
