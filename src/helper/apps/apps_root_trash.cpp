#include "helper/apps/apps_root_trash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "helper/apps/apps_no_follow_path.h"
#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

constexpr std::size_t kMaxNameBytes = NAME_MAX;

AppsTrashResult failure(std::string description) {
    return AppsTrashResult{std::nullopt, std::move(description)};
}

// "name", then "stem 2.ext", "stem 3.ext", ... cut to fit a file name.
std::string candidateName(const std::string& name, int attempt) {
    if (attempt == 1)
        return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix = " " + std::to_string(attempt) + extension;
    if (stem.size() + suffix.size() > kMaxNameBytes) {
        const std::size_t room = kMaxNameBytes > suffix.size() ? kMaxNameBytes - suffix.size() : 0;
        stem = std::string(platform::utf8PrefixWithin(stem, room));
    }
    return stem + suffix;
}

// The Trash folder, made when missing; it must be a real folder owned by this user.
platform::UniqueFd openTrash(const std::string& path, std::string& error) {
    AppsPathSplit split;
    if (!splitParent(path, split)) {
        error = "The Trash folder " + path + " is not an absolute path.";
        return platform::UniqueFd();
    }
    // The home folder is the helper's own; only the Trash folder itself is not followed.
    platform::UniqueFd home(::open(split.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!home) {
        error = "Cannot open " + split.parent + ": " + platform::errnoText(errno);
        return platform::UniqueFd();
    }
    const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    platform::UniqueFd trash(::openat(home.get(), split.name.c_str(), flags));
    if (!trash && errno == ENOENT) {
        if (::mkdirat(home.get(), split.name.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "Cannot create the Trash " + path + ": " + platform::errnoText(errno);
            return platform::UniqueFd();
        }
        trash = platform::UniqueFd(::openat(home.get(), split.name.c_str(), flags));
    }
    struct stat info {};
    if (!trash || ::fstat(trash.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error =
            "Cannot open the Trash " + path + ": " + platform::errnoText(errno ? errno : ENOTDIR);
        return platform::UniqueFd();
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = "The Trash " + path + " is not a private folder of this user.";
        return platform::UniqueFd();
    }
    return trash;
}

}  // namespace

AppsRootTrash::AppsRootTrash(std::string trashDirectory)
    : trashDirectory_(std::move(trashDirectory)) {}

std::string AppsRootTrash::defaultTrashDirectory() {
    return platform::homePath(".Trash");
}

AppsTrashResult AppsRootTrash::moveToTrash(const std::string& resolvedPath) const {
    AppsPathSplit split;
    if (!splitParent(resolvedPath, split))
        return failure("Cannot move " + resolvedPath + " to the Trash.");
    const platform::UniqueFd parent = openFolderNoFollow(split.parent, O_PATH);
    if (!parent) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return failure("The folder of " + resolvedPath +
                           " changed after it was checked (a link is on the way).");
        }
        return failure("Cannot open " + split.parent + ": " + platform::errnoText(error));
    }
    struct stat item {};
    if (::fstatat(parent.get(), split.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return failure("Cannot examine " + resolvedPath + ": " + platform::errnoText(errno));
    // The checked path was fully resolved, so a link here was put in place since.
    if (S_ISLNK(item.st_mode))
        return failure(resolvedPath + " changed after it was checked (it is now a link).");

    std::string error;
    const platform::UniqueFd trash = openTrash(trashDirectory_, error);
    if (!trash)
        return failure(error);
    struct stat trashInfo {};
    if (::fstat(trash.get(), &trashInfo) == 0 && trashInfo.st_dev != item.st_dev)
        return failure(resolvedPath + " is on another volume than the Trash " + trashDirectory_ +
                       ".");

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name = candidateName(split.name, attempt);
        if (::renameat2(parent.get(), split.name.c_str(), trash.get(), name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return AppsTrashResult{trashDirectory_ + "/" + name, {}};
        }
        if (errno != EEXIST)
            return failure("Cannot move " + resolvedPath +
                           " to the Trash: " + platform::errnoText(errno));
    }
    return failure("Cannot move " + resolvedPath + " to the Trash: too many items of that name.");
}

}  // namespace brivane
