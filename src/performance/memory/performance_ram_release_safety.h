// The ceiling that keeps a memory release from endangering the machine: it never takes
// more than a share of what the kernel reports it could hand out without swapping, so
// the other programs keep their working memory whatever the requested target is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "performance/memory/performance_ram_release_plan.h"
#include "platform/system/memory_availability.h"

namespace brivane {

struct PerformanceRAMReleaseSafety {
    PerformanceRAMReleaseSafety() = delete;

    // Of MemAvailable, at most this share is allocated.
    static constexpr double kAvailableMemoryShare = 0.5;
    // The target's floor where physical memory is small, and the chunk ceiling.
    static constexpr std::uint64_t kMinimumMaximumBytes = 1'610'612'736;
    static constexpr std::uint64_t kMaximumChunkBytes = 268'435'456;

    // The share of the available memory; 0 when it is unknown, so nothing is taken.
    static std::uint64_t safeBytes(const std::optional<platform::MemoryAvailability>& memory);
    // The requested bytes, lowered to safeBytes.
    static std::uint64_t capped(std::uint64_t requested,
                                const std::optional<platform::MemoryAvailability>& memory);
    // The plan with its target lowered to safeBytes.
    static PerformanceRAMReleasePlan capped(
        PerformanceRAMReleasePlan plan, const std::optional<platform::MemoryAvailability>& memory);

    // The larger of physical memory and kMinimumMaximumBytes: the target before the cap.
    static std::uint64_t uncappedMaximumBytes();
};

}  // namespace brivane
