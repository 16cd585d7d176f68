/*
 * Keeps measured sizes in a map guarded by one lock and checks an entry against the disk each time
 * it is looked up. Both lookup and store read the modification time first and lock afterwards, so
 * a slow disk does not hold up other threads.
 */
#include "scan/path_size_cache.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/fs/file_times.h"

namespace brivane {

namespace {

constexpr double kModificationTimeTolerance = 0.001;

}  // namespace

std::optional<double> lstatModificationTime(const std::string& path) {
    struct stat status {};
    // A NUL byte would make lstat read the shorter path before it.
    if (path.empty() || path.find('\0') != std::string::npos || ::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return platform::secondsSince1970(platform::fileTimesOf(status).modification);
}

PathSizeCache& PathSizeCache::shared() {
    // Never destroyed: measurements may still run on worker threads at exit.
    static auto* cache = new PathSizeCache();
    return *cache;
}

std::optional<std::int64_t> PathSizeCache::lookup(const std::string& path) {
    const std::optional<double> mtime = lstatModificationTime(path);
    // A failed read is a miss but leaves the entry in place; only a differing time removes it.
    if (!mtime)
        return std::nullopt;
    std::lock_guard lock(lock_);
    const auto found = entries_.find(path);
    if (found == entries_.end())
        return std::nullopt;
    if (std::fabs(found->second.mtime - *mtime) < kModificationTimeTolerance)
        return found->second.size;
    entries_.erase(found);
    return std::nullopt;
}

void PathSizeCache::store(const std::string& path, std::int64_t size) {
    const std::optional<double> mtime = lstatModificationTime(path);
    if (!mtime)
        return;
    const platform::WallTime now = platform::wallNow();
    std::lock_guard lock(lock_);
    // A later store for the same path replaces the size and both times.
    entries_[path] = CacheEntry{size, *mtime, now};
}

}  // namespace brivane
