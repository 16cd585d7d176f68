// What the clutter tasks read of one entry in a single status request: its kind, its
// sizes, its identity and its dates. Symbolic links are described, never followed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/fs/file_identity.h"

namespace brivane {

struct FileDates {
    std::optional<platform::WallTime> accessedAt;
    std::optional<platform::WallTime> modifiedAt;
    // This platform keeps no portable creation date, so it is absent unless a status
    // reader supplies one.
    std::optional<platform::WallTime> createdAt;

    // The access date, else the modification date, else the creation date.
    std::optional<platform::WallTime> referenceDate() const;
};

// One definition for every feature: two of one name could not meet in one file.
using platform::FileIdentity;

struct FileStatus {
    bool isRegularFile = false;
    bool isDirectory = false;
    bool isSymbolicLink = false;
    std::int64_t logicalSize = 0;
    // Blocks x 512; 0 for anything but a regular file.
    std::int64_t allocatedSize = 0;
    FileIdentity identity;
    // The names the file has; removing one of several frees nothing.
    std::uint64_t linkCount = 1;
    FileDates dates;
};

FileStatus fileStatusFrom(const struct stat& status);
// The entry's own status; none when it cannot be read.
std::optional<FileStatus> readFileStatus(const std::string& path);

}  // namespace brivane
