// Which paths the helper's apps service may move to the Trash or measure as root: only
// paths in one of the shared /Library folders where installed software keeps its files
// (to trash, strictly below one; to measure, the folder itself too), never under the
// system's own folders, and always judged after every symbolic link is resolved, on
// the very bytes the resolution gave. The application runs the same checks before it
// sends a request.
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
            // Resolution failed for another reason than a missing component (a loop of
            // links, a result too long, a NUL in the path, ...): the path may well exist.
            rejectedUnresolvable,
        };

        Case kind = Case::rejectedFileMissing;
        // rejectedFileMissing, rejectedSymlinkEscape, rejectedUnresolvable
        std::string originalPath;
        // every case but rejectedFileMissing and rejectedUnresolvable; valid UTF-8 (a
        // refused path that is not has its stray bytes spelled out as "\xNN")
        std::string resolvedPath;
        std::string reason;  // rejectedUnresolvable

        static ValidationOutcome allowed(std::string resolvedPath);
        static ValidationOutcome rejectedNotInAllowlist(std::string resolvedPath);
        static ValidationOutcome rejectedInDenylist(std::string resolvedPath);
        static ValidationOutcome rejectedFileMissing(std::string originalPath);
        static ValidationOutcome rejectedSymlinkEscape(std::string originalPath,
                                                       std::string resolvedPath);
        static ValidationOutcome rejectedUnresolvable(std::string originalPath, std::string reason);

        bool isAllowed() const { return kind == Case::allowed; }
        bool operator==(const ValidationOutcome&) const = default;
    };

    // The lists as system locations, each ending in "/"; checks look them up under the
    // system root.
    static const std::vector<std::string>& allowedRoots();
    static const std::vector<std::string>& deniedPrefixes();
    static const std::vector<std::string>& readOnlyExtraAllowedRoots();

    // The check for moving a path to the Trash: strictly below an allowed root.
    static ValidationOutcome validate(std::string_view targetPath);
    // The check for measuring a folder: an allowed root or below it, widened by the
    // read-only extra root.
    static ValidationOutcome validateForRead(std::string_view targetPath);

    struct Resolution {
        std::optional<std::string> path;  // every link, "." and ".." resolved; bytes as given
        bool missing = false;             // no path because a component does not exist
        std::string reason;               // no path for another reason: why
    };
    static Resolution resolve(std::string_view targetPath);
};

std::string_view toString(AppsPrivilegedPathPolicy::ValidationOutcome::Case kind);

}  // namespace brivane
