#include "platform/system/volume_capacity.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace brivane::platform {

std::int64_t capacityBytes(std::uint64_t blocks, std::uint64_t blockSize) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &bytes) || bytes > kLargest)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

std::optional<VolumeCapacity> volumeCapacity(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    struct statvfs info {};
    int status = 0;
    do {
        status = ::statvfs(path.c_str(), &info);
    } while (status != 0 && errno == EINTR);
    if (status != 0)
        return std::nullopt;
    // Some file systems leave the fragment size 0; the block size is the unit then.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    VolumeCapacity capacity;
    // f_bavail, not f_bfree: the blocks kept back for root are not the user's to fill.
    capacity.availableBytes = capacityBytes(info.f_bavail, unit);
    return capacity;
}

}  // namespace brivane::platform
