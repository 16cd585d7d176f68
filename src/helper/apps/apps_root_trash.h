// The helper's move to the Trash. The helper acts as root, so the item goes to root's
// own desktop Trash (its data folder's, or a volume's ".Trash-0"), never into a folder
// a user could prepare. The item is reached from the system root one folder at a time
// without following a link, and is moved as itself: a link goes to the Trash as the
// link, and what it points to is never touched. It must still be the entry that was
// checked: a link put on the way, or another file in its place (even one that took its
// place as it was moved, which is put back), refuses the move.
#pragma once

#include <optional>
#include <string>

#include "helper/apps/apps_privileged_path_policy.h"
#include "platform/fs/no_follow_folder.h"

namespace brivane {

struct AppsTrashResult {
    std::optional<std::string> trashedPath;  // where the item now lies, on success
    std::string errorDescription;            // why it did not move, on failure
    // The entry is not the one that was examined (another took its name or its place,
    // and was put back): it did not move.
    bool changedAfterCheck = false;

    bool succeeded() const { return trashedPath.has_value(); }
};

class AppsRootTrash {
  public:
    // `path` is the absolute path the policy allowed, as written (no "..", no link on the
    // way); `expected` is the entry as it was checked, when known.
    AppsTrashResult moveToTrash(const std::string& path,
                                const std::optional<platform::ExpectedEntry>& expected) const;
    // The entry the policy located (`path` is its allowed path), from the folder it was
    // found in: no second walk, and only the very file judged may move.
    AppsTrashResult moveToTrash(const AppsPrivilegedPathPolicy::Entry& entry,
                                const std::string& path) const;
};

}  // namespace brivane
