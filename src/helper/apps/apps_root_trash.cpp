#include "helper/apps/apps_root_trash.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/fs/no_follow_folder.h"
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
std::optional<platform::NoFollowFolder> openTrash(const std::string& path, std::string& error) {
    const auto split = platform::splitParentPath(path);
    if (!split) {
        error = "The Trash folder " + path + " is not an absolute path.";
        return std::nullopt;
    }
    // The home folder is the helper's own; only the Trash folder itself is not followed.
    platform::NoFollowFolder::Options options;
    options.trustedBase = split->parent;
    options.create = platform::NoFollowFolder::Creation{0700, ::geteuid(), ::getegid()};
    try {
        platform::NoFollowFolder trash = platform::NoFollowFolder::open(path, options);
        const struct stat info = trash.status();
        if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            error = "The Trash " + path + " is not a private folder of this user.";
            return std::nullopt;
        }
        return trash;
    } catch (const platform::NoFollowError& failure) {
        error = "Cannot open the Trash " + path + ": " + platform::errnoText(failure.errorNumber());
        return std::nullopt;
    }
}

}  // namespace

AppsRootTrash::AppsRootTrash(std::string trashDirectory)
    : trashDirectory_(std::move(trashDirectory)) {}

std::string AppsRootTrash::defaultTrashDirectory() {
    return platform::homePath(".Trash");
}

AppsTrashResult AppsRootTrash::moveToTrash(const std::string& resolvedPath) const {
    const auto split = platform::splitParentPath(resolvedPath);
    if (!split)
        return failure("Cannot move " + resolvedPath + " to the Trash.");
    std::optional<platform::NoFollowFolder> parent;
    try {
        parent = platform::NoFollowFolder::open(split->parent);
    } catch (const platform::NoFollowError& error) {
        if (error.errorNumber() == ELOOP || error.errorNumber() == ENOTDIR) {
            return failure("The folder of " + resolvedPath +
                           " changed after it was checked (a link is on the way).");
        }
        return failure("Cannot open " + split->parent + ": " +
                       platform::errnoText(error.errorNumber()));
    }
    struct stat item {};
    try {
        const std::optional<struct stat> found = parent->entryStatus(split->name);
        if (!found)
            return failure("Cannot examine " + resolvedPath + ": " + platform::errnoText(ENOENT));
        item = *found;
    } catch (const platform::NoFollowError& error) {
        return failure("Cannot examine " + resolvedPath + ": " +
                       platform::errnoText(error.errorNumber()));
    }
    // The checked path was fully resolved, so a link here was put in place since.
    if (S_ISLNK(item.st_mode))
        return failure(resolvedPath + " changed after it was checked (it is now a link).");

    std::string error;
    const std::optional<platform::NoFollowFolder> trash = openTrash(trashDirectory_, error);
    if (!trash)
        return failure(error);
    if (trash->status().st_dev != item.st_dev)
        return failure(resolvedPath + " is on another volume than the Trash " + trashDirectory_ +
                       ".");

    try {
        for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
            const std::string name = candidateName(split->name, attempt);
            if (parent->moveEntryWithoutReplacing(split->name, *trash, name))
                return AppsTrashResult{trashDirectory_ + "/" + name, {}};
        }
    } catch (const platform::NoFollowError& failed) {
        return failure("Cannot move " + resolvedPath +
                       " to the Trash: " + platform::errnoText(failed.errorNumber()));
    }
    return failure("Cannot move " + resolvedPath + " to the Trash: too many items of that name.");
}

}  // namespace brivane
