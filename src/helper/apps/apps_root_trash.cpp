#include "helper/apps/apps_root_trash.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/core/errno_text.h"
#include "platform/fs/no_follow_folder.h"
#include "platform/fs/trash.h"

namespace brivane {

namespace {

AppsTrashResult failure(std::string description) {
    return AppsTrashResult{std::nullopt, std::move(description)};
}

}  // namespace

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

    platform::TrashResult moved =
        platform::moveToTrash(parent->descriptor(), split->name, resolvedPath);
    if (!moved.succeeded())
        return failure(std::move(moved.error));
    return AppsTrashResult{std::move(moved.trashedPath), {}};
}

}  // namespace brivane
