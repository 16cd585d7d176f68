/*
 * Moves an item to the Trash from an open parent folder and a name, so the last step does not
 * depend on walking the full path again. One overload opens the parent itself and passes on an
 * optional expected entry; the other uses the folder and held entry from the policy's verdict.
 * Both turn the platform's result into an AppsTrashResult through the same helper.
 */
#include "helper/apps/apps_root_trash.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/fs/trash.h"

namespace brivane {

namespace {

AppsTrashResult trashFailure(std::string description, bool changed = false) {
    return AppsTrashResult{std::nullopt, std::move(description), changed};
}

AppsTrashResult outcome(platform::TrashResult moved) {
    if (!moved.succeeded())
        return trashFailure(std::move(moved.error), moved.changedAfterCheck);
    return AppsTrashResult{std::move(moved.trashedPath), {}};
}

}  // namespace

AppsTrashResult AppsRootTrash::moveToTrash(
    const std::string& path, const std::optional<platform::ExpectedEntry>& expected) const {
    const auto split = platform::splitParentPath(path);
    if (!split)
        return trashFailure("Cannot move " + path + " to the Trash.");
    platform::NoFollowFolder::Options options;
    options.trustedBase = platform::systemRoot();
    std::optional<platform::NoFollowFolder> parent;
    try {
        parent = platform::NoFollowFolder::open(split->parent, options);
    } catch (const platform::NoFollowError& error) {
        // The path was accepted as a chain of real folders, so a link (ELOOP) or a non-folder
        // (ENOTDIR) on it now means it changed, and the flag is set. Other errors, such as ENOENT,
        // are reported as plain failures.
        if (error.errorNumber() == ELOOP || error.errorNumber() == ENOTDIR) {
            return trashFailure(
                "The folder of " + path + " changed after it was checked (a link is on the way).",
                true);
        }
        return trashFailure("Cannot open " + split->parent + ": " +
                            platform::errnoText(error.errorNumber() ? error.errorNumber() : EIO));
    }
    return outcome(platform::moveToTrash(parent->descriptor(), split->name, path, expected));
}

AppsTrashResult AppsRootTrash::moveToTrash(const AppsPrivilegedPathPolicy::Entry& entry,
                                           const std::string& path) const {
    return outcome(platform::moveToTrash(entry.folder.descriptor(), entry.name, path, entry.held));
}

}  // namespace brivane
