/*
 * Wraps the platform's memory statistics in a snapshot and folds both kinds of failure, an empty
 * result and an exception, into nullopt.
 */
#include "performance/scan/performance_memory_pressure_snapshot.h"

#include "helper/model/model_hash.h"

namespace brivane {

std::optional<PerformanceMemoryPressureSnapshot> PerformanceMemoryPressureSnapshot::probe(
    const std::string& procRoot) noexcept {
    // The function is noexcept, so an exception that escaped would end the process through
    // std::terminate.
    try {
        const auto statistics = platform::hostMemoryStatistics(procRoot);
        if (!statistics)
            return std::nullopt;
        // The braces initialize the base class as a whole, so the counts are not copied one by
        // one.
        return PerformanceMemoryPressureSnapshot{*statistics};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceMemoryPressureSnapshot>::operator()(
    const brivane::PerformanceMemoryPressureSnapshot& snapshot) const noexcept {
    return brivane::model_hash::values(snapshot.pageSize, snapshot.freePages, snapshot.activePages,
                                       snapshot.inactivePages, snapshot.speculativePages,
                                       snapshot.wiredPages, snapshot.compressedPages,
                                       snapshot.purgeablePages);
}
