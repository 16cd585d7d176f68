// The times the file system keeps of a file, to the nanosecond: last access, last change
// of content, last change of status, and birth where the file system records it.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <optional>
#include <string>

#include "platform/core/clock.h"

namespace brivane::platform {

struct FileTimes {
    WallTime access;
    WallTime modification;
    WallTime statusChange;
    // Absent where the file system keeps no birth time, and in a status (which has none).
    std::optional<WallTime> birth;

    bool operator==(const FileTimes&) const = default;
};

// The times in a status already read.
FileTimes fileTimesOf(const struct stat& status);

// The same times as the system gives them, for comparing two readings exactly.
struct timespec modificationTimespecOf(const struct stat& status);
struct timespec statusChangeTimespecOf(const struct stat& status);

enum class FinalLink { notFollowed, followed };

// The item's times, birth included where kept; none when they cannot be read.
std::optional<FileTimes> readFileTimes(const std::string& path,
                                       FinalLink finalLink = FinalLink::notFollowed);

// Seconds since 1970 with the nanoseconds as the fraction.
double secondsSince1970(WallTime time);

}  // namespace brivane::platform
