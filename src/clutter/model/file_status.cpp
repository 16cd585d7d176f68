/*
 * Reduces one stat record to the values the clutter tasks use and picks one date to stand for the
 * file. readFileStatus() makes the request itself, while fileStatusFrom() serves callers that
 * already hold a record, so both routes give the same values.
 */
#include "clutter/model/file_status.h"

#include <chrono>

#include "platform/fs/file_times.h"
#include "scan/file_size.h"

namespace brivane {

std::optional<platform::WallTime> FileDates::referenceDate() const {
    if (accessedAt)
        return accessedAt;
    if (modifiedAt)
        return modifiedAt;
    return createdAt;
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
    result.linkCount = static_cast<std::uint64_t>(status.st_nlink);
    // createdAt stays absent here, so referenceDate() on this result can only give one of these
    // two.
    const platform::FileTimes times = platform::fileTimesOf(status);
    result.dates.accessedAt = times.access;
    result.dates.modifiedAt = times.modification;
    return result;
}

std::optional<FileStatus> readFileStatus(const std::string& path) {
    struct stat status {};
    // lstat describes a symbolic link itself, not its target, so a broken link still has a status.
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return fileStatusFrom(status);
}

}  // namespace brivane
