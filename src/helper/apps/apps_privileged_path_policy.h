// Which paths the helper's apps service may move to the Trash or measure as root: only
// paths strictly below one of the shared /Library folders where installed software
// keeps its files, never the folder itself, never under the system's own folders, and
// always judged after every symbolic link is resolved. The application runs the same
// checks before it sends a request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane {

class AppsPrivilegedPathPolicy {
  public:
    AppsPrivilegedPathPolicy() = delete;

    struct ValidationOutcome {
        enum class Case {
            allowed,
            rejectedNotInAllowlist,
            rejectedInDenylist,
            rejectedFileMissing,
            rejectedSymlinkEscape,
        };

        Case kind = Case::rejectedFileMissing;
        std::string originalPath;  // rejectedFileMissing, rejectedSymlinkEscape
        std::string resolvedPath;  // every case but rejectedFileMissing

        static ValidationOutcome allowed(std::string resolvedPath);
        static ValidationOutcome rejectedNotInAllowlist(std::string resolvedPath);
        static ValidationOutcome rejectedInDenylist(std::string resolvedPath);
        static ValidationOutcome rejectedFileMissing(std::string originalPath);
        static ValidationOutcome rejectedSymlinkEscape(std::string originalPath,
                                                       std::string resolvedPath);

        bool isAllowed() const { return kind == Case::allowed; }
        bool operator==(const ValidationOutcome&) const = default;
    };

    // The lists as system locations, each ending in "/"; checks look them up under the
    // system root.
    static const std::vector<std::string>& allowedRoots();
    static const std::vector<std::string>& deniedPrefixes();
    static const std::vector<std::string>& readOnlyExtraAllowedRoots();

    // The check for moving a path to the Trash.
    static ValidationOutcome validate(std::string_view targetPath);
    // The check for measuring a folder: validate, widened by the read-only extra root.
    static ValidationOutcome validateForRead(std::string_view targetPath);

    // The path with every link, "." and ".." resolved, as UTF-8 with invalid sequences
    // replaced; no value when a component does not exist or resolution fails otherwise.
    static std::optional<std::string> resolve(std::string_view targetPath);
};

std::string_view toString(AppsPrivilegedPathPolicy::ValidationOutcome::Case kind);

}  // namespace brivane
