#include "performance/scan/performance_memory_pressure_snapshot.h"

#include "helper/model/model_hash.h"
#include "platform/host_memory_statistics.h"

namespace brivane {

std::optional<PerformanceMemoryPressureSnapshot> PerformanceMemoryPressureSnapshot::probe(
    const std::string& procRoot) noexcept {
    try {
        const auto statistics = platform::hostMemoryStatistics(procRoot);
        if (!statistics)
            return std::nullopt;
        return PerformanceMemoryPressureSnapshot{
            statistics->pageSize,        statistics->freePages,        statistics->activePages,
            statistics->inactivePages,   statistics->speculativePages, statistics->wiredPages,
            statistics->compressorPages, statistics->purgeablePages};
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
