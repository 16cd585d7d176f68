// The helper's move to the Trash. The helper acts as root, so the item goes to root's
// own desktop Trash (its data folder's, or a volume's ".Trash-0"), never into a folder
// a user could prepare. The item is reached through its parent folder opened without
// following links, and must still be what the policy resolved: a link put in its
// place, or on the way to it, since the check is refused.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct AppsTrashResult {
    std::optional<std::string> trashedPath;  // where the item now lies, on success
    std::string errorDescription;            // why it did not move, on failure

    bool succeeded() const { return trashedPath.has_value(); }
};

class AppsRootTrash {
  public:
    // `resolvedPath` is the absolute path the policy allowed, already resolved.
    AppsTrashResult moveToTrash(const std::string& resolvedPath) const;
};

}  // namespace brivane
