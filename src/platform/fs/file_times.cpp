/*
 * Turns the seconds and nanoseconds the kernel keeps for a file into wall clock times, either from
 * a status already read or from a fresh statx of a path. Both ways share one conversion, but a
 * birth time comes only from statx, as a struct stat carries none.
 */
#include "platform/fs/file_times.h"

#include <fcntl.h>

#include <chrono>

namespace brivane::platform {

namespace {

template <class Stamp>
WallTime wallTimeOfStamp(const Stamp& stamp) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}  // namespace

FileTimes fileTimesOf(const struct stat& status) {
    return {wallTimeOfStamp(status.st_atim), wallTimeOfStamp(status.st_mtim),
            wallTimeOfStamp(status.st_ctim), std::nullopt};
}

struct timespec modificationTimespecOf(const struct stat& status) {
    return status.st_mtim;
}

struct timespec statusChangeTimespecOf(const struct stat& status) {
    return status.st_ctim;
}

std::optional<FileTimes> readFileTimes(const std::string& path, FinalLink finalLink) {
    // A NUL inside the path would cut it short at c_str(), and the times returned would be those
    // of another file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    struct statx status {};
    const int flags = finalLink == FinalLink::notFollowed ? AT_SYMLINK_NOFOLLOW : 0;
    constexpr unsigned kWanted = STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), flags, kWanted, &status) != 0)
        return std::nullopt;
    FileTimes times{wallTimeOfStamp(status.stx_atime), wallTimeOfStamp(status.stx_mtime),
                    wallTimeOfStamp(status.stx_ctime), std::nullopt};
    // The kernel sets this bit only when it filled the birth time in; without it the field means
    // nothing.
    if ((status.stx_mask & STATX_BTIME) != 0)
        times.birth = wallTimeOfStamp(status.stx_btime);
    return times;
}

double secondsSince1970(WallTime time) {
    const auto since = time.time_since_epoch();
    // Rounding down keeps the fraction positive before 1970 too: -0.25 s splits into -1 and 0.75.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    return static_cast<double>(whole.count()) +
           static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count()) /
               1e9;
}

}  // namespace brivane::platform
