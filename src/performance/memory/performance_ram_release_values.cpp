#include "helper/model/model_hash.h"
#include "performance/memory/performance_ram_release_operation_report.h"
#include "performance/memory/performance_ram_release_plan.h"
#include "performance/memory/performance_ram_release_progress.h"

namespace brivane {

std::string_view PerformanceRAMReleaseProgress::rawValue(Phase phase) {
    switch (phase) {
        case Phase::preflight:
            return "preflight";
        case Phase::allocating:
            return "allocating";
        case Phase::holding:
            return "holding";
        case Phase::releasing:
            return "releasing";
        case Phase::finished:
            return "finished";
    }
    return "preflight";
}

std::string_view caseName(PerformanceRAMReleaseOutcome outcome) {
    switch (outcome) {
        case PerformanceRAMReleaseOutcome::completed:
            return "completed";
        case PerformanceRAMReleaseOutcome::cancelled:
            return "cancelled";
        case PerformanceRAMReleaseOutcome::timedOut:
            return "timedOut";
        case PerformanceRAMReleaseOutcome::blocked:
            return "blocked";
        case PerformanceRAMReleaseOutcome::failed:
            return "failed";
    }
    return "failed";
}

}  // namespace brivane

namespace {

// +0 for -0, so that values that compare equal hash alike.
std::size_t hashDouble(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

}  // namespace

std::size_t std::hash<brivane::PerformanceRAMReleasePlan>::operator()(
    const brivane::PerformanceRAMReleasePlan& plan) const noexcept {
    std::size_t seed = 0;
    for (const std::size_t value :
         {std::hash<std::uint64_t>{}(plan.maximumBytes), std::hash<std::uint64_t>{}(plan.chunkBytes),
          std::hash<std::uint64_t>{}(plan.minimumReclaimableBytes),
          hashDouble(plan.maximumPressureScore), hashDouble(plan.timeout),
          hashDouble(plan.cooldown), hashDouble(plan.interChunkDelay),
          hashDouble(plan.holdDuration)}) {
        brivane::model_hash::combine(seed, value);
    }
    return seed;
}
