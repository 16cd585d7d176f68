#include "platform/fs/entry_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "platform/core/file_url.h"
#include "platform/fs/file_access.h"

namespace brivane::platform {

namespace {

bool isOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<EntryFolder> EntryFolder::open(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    EntryFolder folder;
    folder.descriptor_.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.descriptor_ || ::fstat(folder.descriptor_.get(), &folder.status_) != 0)
        return std::nullopt;
    folder.path_ = path;
    folder.writable_ = ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (const std::optional<std::string> named = kernelPathOf(folder.descriptor_.get()))
        folder.resolved_ = standardizePath(*named);
    return folder;
}

std::optional<struct stat> EntryFolder::entryStatus(std::string_view name) const {
    // A whole path past PATH_MAX could not be looked up, so neither is its entry here.
    if (!isOneComponent(name) || entryPathLength(name) >= PATH_MAX)
        return std::nullopt;
    struct stat status {};
    if (::fstatat(descriptor_.get(), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

std::optional<std::string> EntryFolder::resolvedEntry(
    std::string_view name, const std::optional<struct stat>& status) const {
    // Past PATH_MAX neither the whole path nor its resolution can be named at once, and
    // the long way says what is wrong.
    if (status && !S_ISLNK(status->st_mode) && resolved_ && isOneComponent(name) &&
        entryPathLength(name) < PATH_MAX) {
        std::string resolved = *resolved_ == "/" ? std::string() : *resolved_;
        resolved += '/';
        resolved += name;
        if (resolved.size() < PATH_MAX)
            return resolved;
    }
    const std::optional<FileURL> resolved =
        FileURL(entryPath(name)).resolvingSymlinksInPathStrictly();
    return resolved ? std::optional(resolved->path()) : std::nullopt;
}

bool EntryFolder::mayRemove(const struct stat& entry) const {
    return isDeletableEntry(status_, writable_, entry);
}

std::size_t EntryFolder::entryPathLength(std::string_view name) const {
    return (path_ == "/" ? 0 : path_.size()) + 1 + name.size();
}

std::string EntryFolder::entryPath(std::string_view name) const {
    std::string whole = path_ == "/" ? std::string() : path_;
    whole += '/';
    whole += name;
    return whole;
}

}  // namespace brivane::platform
