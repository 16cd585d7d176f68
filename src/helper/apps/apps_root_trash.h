// The helper's move to the Trash. The helper acts as root, so the item goes to root's
// own Trash (the helper's home folder's .Trash), never into a folder a user could
// prepare. The item is moved relative to its parent folder reached without following
// links, and never over an existing entry: a clash gets "name 2", "name 3", ...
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
    static constexpr int kMaxNameAttempts = 10'000;

    // The Trash folder is made (0700) when it is missing. The default is the home
    // folder's ".Trash".
    explicit AppsRootTrash(std::string trashDirectory = defaultTrashDirectory());

    static std::string defaultTrashDirectory();

    // `resolvedPath` is the absolute path the policy allowed, already resolved.
    AppsTrashResult moveToTrash(const std::string& resolvedPath) const;

    const std::string& trashDirectory() const { return trashDirectory_; }

  private:
    std::string trashDirectory_;
};

}  // namespace brivane
