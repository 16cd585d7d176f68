/*
 * Reads a volume's capacities and derives from them how much space could be purged. The estimate
 * works on the snapshot alone and touches no file system.
 */
#include "performance/scan/performance_volume_capacity_snapshot.h"

#include <algorithm>
#include <limits>

#include "helper/model/model_hash.h"
#include "platform/system/volume_capacity.h"

namespace brivane {

std::optional<PerformanceVolumeCapacitySnapshot> PerformanceVolumeCapacitySnapshot::probe(
    const std::string& path) noexcept {
    try {
        const auto capacity = platform::volumeCapacity(path);
        if (!capacity)
            return std::nullopt;
        return PerformanceVolumeCapacitySnapshot{path, capacity->availableBytes,
                                                 capacity->importantUsageAvailableBytes,
                                                 capacity->opportunisticUsageAvailableBytes};
    } catch (...) {
        return std::nullopt;  // out of memory copying the path
    }
}

// Takes the larger of two excesses. With 100 bytes available, 150 for important and 130 for
// opportunistic usage, the excesses are 50 and 30, and the result is 50.
std::int64_t PerformanceVolumeCapacitySnapshot::estimatedPurgeableBytes(
    const PerformanceVolumeCapacitySnapshot& snapshot) noexcept {
    // Saturates: the figures come from the file system and are not trusted to be sane.
    const auto excess = [&](const std::optional<std::int64_t>& capacity) -> std::int64_t {
        if (!capacity)
            return 0;
        std::int64_t difference = 0;
        // A signed overflow is undefined in C++, so the builtin detects it instead. It can happen
        // only when the signs differ: the maximum minus -1 saturates to the maximum, while a very
        // negative capacity minus a large available count becomes 0.
        if (__builtin_sub_overflow(*capacity, snapshot.availableBytes, &difference))
            return *capacity > snapshot.availableBytes ? std::numeric_limits<std::int64_t>::max()
                                                       : 0;
        // A capacity below the available bytes gives a negative difference, which counts as no
        // excess.
        return std::max<std::int64_t>(difference, 0);
    };
    return std::max(excess(snapshot.importantUsageAvailableBytes),
                    excess(snapshot.opportunisticUsageAvailableBytes));
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceVolumeCapacitySnapshot>::operator()(
    const brivane::PerformanceVolumeCapacitySnapshot& snapshot) const noexcept {
    return brivane::model_hash::values(snapshot.volumePath, snapshot.availableBytes,
                                       snapshot.importantUsageAvailableBytes,
                                       snapshot.opportunisticUsageAvailableBytes);
}
