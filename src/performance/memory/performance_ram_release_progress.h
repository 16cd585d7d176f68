// What a memory release reports while it runs: its phase and the totals so far.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace brivane {

struct PerformanceRAMReleaseProgress {
    enum class Phase : std::uint8_t { preflight, allocating, holding, releasing, finished };

    Phase phase = Phase::preflight;
    std::uint64_t allocatedBytes = 0;
    // The effective target, or 0 before the plan is known.
    std::uint64_t targetBytes = 0;
    int chunkCount = 0;

    bool operator==(const PerformanceRAMReleaseProgress&) const = default;

    // "preflight", "allocating", "holding", "releasing", "finished".
    static std::string_view rawValue(Phase phase);
};

// May be called from any thread, several calls at once.
using PerformanceRAMReleaseProgressCallback =
    std::function<void(const PerformanceRAMReleaseProgress&)>;

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRAMReleaseProgress> {
    std::size_t operator()(const brivane::PerformanceRAMReleaseProgress& progress) const noexcept;
};
