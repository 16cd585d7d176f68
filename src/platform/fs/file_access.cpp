/*
 * isDeletableFile() reads the statuses of the entry and its parent folder and leaves the verdict
 * to isDeletableEntry(), which looks nothing up by path and so also serves callers that hold the
 * statuses already.
 */
#include "platform/fs/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_url.h"

namespace brivane::platform {

bool isDeletableFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const std::string standardized = standardizePath(path);
    // The root lies in no other folder it could be removed from.
    if (standardized == "/")
        return false;
    struct stat entry {};
    if (::lstat(standardized.c_str(), &entry) != 0)
        return false;
    const std::string parent = FileURL(standardized).deletingLastPathComponent().path();
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0)
        return false;
    const bool writable = ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    return isDeletableEntry(folder, writable, entry);
}

bool isDeletableEntry(const struct stat& folder, bool folderWritable, const struct stat& entry) {
    if (!folderWritable)
        return false;
    // In a sticky folder owned by 0, user 1000 may remove an entry owned by 1000 but not one owned
    // by 1001.
    if ((folder.st_mode & S_ISVTX) != 0) {
        const uid_t self = ::geteuid();
        return self == 0 || self == entry.st_uid || self == folder.st_uid;
    }
    return true;
}

}  // namespace brivane::platform
