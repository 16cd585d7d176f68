// What the volume holding a path reports about its free space. Linux reports only the plain
// figure; the capacities for important and opportunistic use have no counterpart here and
// stay absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivane::platform {

struct VolumeCapacity {
    // What an ordinary user may still write.
    std::int64_t availableBytes = 0;
    std::optional<std::int64_t> importantUsageAvailableBytes;
    std::optional<std::int64_t> opportunisticUsageAvailableBytes;

    bool operator==(const VolumeCapacity&) const = default;
};

// statvfs of `path`; none when the call fails.
std::optional<VolumeCapacity> volumeCapacity(const std::string& path);

// blocks × blockSize, held at the largest signed 64-bit count instead of wrapping.
std::int64_t capacityBytes(std::uint64_t blocks, std::uint64_t blockSize);

}  // namespace brivane::platform
