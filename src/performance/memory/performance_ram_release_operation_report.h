// How one memory release ended: outcome, times, bytes taken and given back, the message
// for the user and the memory snapshots around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "platform/core/clock.h"

namespace brivane {

enum class PerformanceRAMReleaseOutcome : std::uint8_t {
    completed,
    cancelled,
    timedOut,
    blocked,
    failed,
};

// The case name: "completed", "cancelled", "timedOut", "blocked", "failed".
std::string_view caseName(PerformanceRAMReleaseOutcome outcome);

struct PerformanceRAMReleaseOperationReport {
    PerformanceRAMReleaseOutcome outcome = PerformanceRAMReleaseOutcome::failed;
    platform::WallTime startedAt{};
    platform::WallTime finishedAt{};
    std::uint64_t allocatedBytes = 0;
    std::uint64_t releasedBytes = 0;
    int chunkCount = 0;
    std::string message{};
    std::optional<PerformanceMemoryPressureSnapshot> memoryPressureBefore{};
    std::optional<PerformanceMemoryPressureSnapshot> memoryPressureAfter{};

    bool operator==(const PerformanceRAMReleaseOperationReport&) const = default;
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRAMReleaseOperationReport> {
    std::size_t operator()(
        const brivane::PerformanceRAMReleaseOperationReport& report) const noexcept;
};
