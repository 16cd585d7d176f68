/*
 * Records device, inode and type of the object at a path, so that a later capture can be compared
 * with it, and turns the type into its name and back.
 */
#include "junk/model/removal_file_identity.h"

#include <sys/stat.h>

#include <array>

#include "platform/core/enum_names.h"

namespace brivane {

namespace {

// The order must follow the FileType enumerators, because position is all that ties a name to its
// type.
constexpr std::array<std::string_view, 4> kFileTypeNames = {"regular", "directory", "symlink",
                                                            "other"};

RemovalFileIdentity::FileType fileTypeOf(mode_t mode) {
    if (S_ISREG(mode))
        return RemovalFileIdentity::FileType::regular;
    if (S_ISDIR(mode))
        return RemovalFileIdentity::FileType::directory;
    // Can be true because capture() uses lstat, which does not follow a final link.
    if (S_ISLNK(mode))
        return RemovalFileIdentity::FileType::symlink;
    return RemovalFileIdentity::FileType::other;
}

}  // namespace

std::optional<RemovalFileIdentity> RemovalFileIdentity::capture(const platform::FileURL& url) {
    struct stat status {};
    // An empty URL is turned away before the system call.
    if (url.isEmpty() || ::lstat(url.path().c_str(), &status) != 0)
        return std::nullopt;
    RemovalFileIdentity identity;
    identity.device = static_cast<std::int64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.fileType = fileTypeOf(status.st_mode);
    return identity;
}

std::string_view rawValue(RemovalFileIdentity::FileType type) {
    return platform::enumName(kFileTypeNames, type);
}

std::optional<RemovalFileIdentity::FileType> removalFileTypeFromRawValue(std::string_view raw) {
    return platform::enumFromName<RemovalFileIdentity::FileType>(kFileTypeNames, raw);
}

}  // namespace brivane
