// Folder sizes remembered across the scans of one run of the application, keyed by
// the path exactly as it was measured and trusted while the folder's own modification
// time is unchanged. A change deeper in the tree that leaves the folder's own time
// alone is not noticed: the entry is then stale by design.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/core/clock.h"

namespace brivane {

// The path's own modification time (links not followed), in seconds since 1970 with
// the nanoseconds as fraction; none when lstat fails.
std::optional<double> lstatModificationTime(const std::string& path);

class PathSizeCache {
  public:
    struct CacheEntry {
        std::int64_t size = 0;
        double mtime = 0;
        platform::WallTime storedAt;  // recorded only: entries do not expire by age
    };

    PathSizeCache() = default;
    PathSizeCache(const PathSizeCache&) = delete;
    PathSizeCache& operator=(const PathSizeCache&) = delete;

    // Lives as long as the process; starts empty.
    static PathSizeCache& shared();

    // The stored size while the folder's modification time is the stored one (within
    // 0.001 s); an entry whose folder changed is removed. A folder that cannot be read
    // is a miss.
    std::optional<std::int64_t> lookup(const std::string& path);
    // Stores nothing when the folder's modification time cannot be read.
    void store(const std::string& path, std::int64_t size);

  private:
    std::mutex lock_;  // never held across file-system work
    std::unordered_map<std::string, CacheEntry> entries_;
};

}  // namespace brivane
