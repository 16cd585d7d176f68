#include "clutter/model/file_status.h"

#include <chrono>

#include "scan/file_size.h"

namespace brivane {

std::optional<platform::WallTime> FileDates::referenceDate() const {
    if (accessedAt)
        return accessedAt;
    if (modifiedAt)
        return modifiedAt;
    return createdAt;
}

platform::WallTime wallTimeFrom(const struct timespec& time) {
    const auto since = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(since));
}

FileStatus fileStatusFrom(const struct stat& status) {
    FileStatus result;
    result.isRegularFile = S_ISREG(status.st_mode);
    result.isDirectory = S_ISDIR(status.st_mode);
    result.isSymbolicLink = S_ISLNK(status.st_mode);
    result.logicalSize = static_cast<std::int64_t>(status.st_size);
    result.allocatedSize = allocatedFileSize(status);
    result.identity = {static_cast<std::uint64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
    result.dates.accessedAt = wallTimeFrom(status.st_atim);
    result.dates.modifiedAt = wallTimeFrom(status.st_mtim);
    return result;
}

std::optional<FileStatus> readFileStatus(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return fileStatusFrom(status);
}

}  // namespace brivane
