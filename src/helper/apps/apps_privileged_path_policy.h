// Which paths the helper's apps service may move to the Trash or measure as root: only
// paths in one of the shared /Library folders where installed software keeps its files
// (to trash, strictly below one; to measure, the folder itself too), never under the
// system's own folders. The path is judged as it was written, never as a link would
// lead: it may hold no ".." segment, and the entry is reached from the system root one
// folder at a time, refusing a link anywhere on the way, and never into another mount
// below the allowed root. The entry itself may be a link, which is then what gets
// moved. The application runs the same checks before it sends a request.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/held_entry.h"
#include "platform/fs/no_follow_folder.h"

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
            // A symbolic link on the way to the entry (or, to measure, the entry itself).
            rejectedSymlinkEscape,
            // The way to the entry could not be walked for another reason than a missing
            // component (a folder that cannot be searched, ...): the entry may well exist.
            rejectedUnresolvable,
        };

        Case kind = Case::rejectedFileMissing;
        // rejectedFileMissing, rejectedSymlinkEscape, rejectedUnresolvable: the path as sent
        std::string originalPath;
        // allowed: the path as written, standardised (no "//", "." or trailing "/"); a
        // refusal other than missing or unresolvable: the path as sent. Valid UTF-8 (a
        // refused path that is not has its stray bytes spelled out as "\xNN").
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

    // An allowed entry as the check found it: its folder, open (walked without following
    // a link), its name there and the entry itself, held open from the check on (a link
    // as the link), so that what is acted on can be told to be the file judged.
    struct Entry {
        platform::NoFollowFolder folder;
        std::string name;
        platform::HeldEntry held;

        const struct stat& status() const { return held.status(); }
    };

    struct Verdict {
        ValidationOutcome outcome;
        std::optional<Entry> entry = std::nullopt;  // with allowed only
    };

    // The lists as system locations, each ending in "/"; checks look them up under the
    // system root.
    static const std::vector<std::string>& allowedRoots();
    static const std::vector<std::string>& deniedPrefixes();
    static const std::vector<std::string>& readOnlyExtraAllowedRoots();

    // The check for moving a path to the Trash: strictly below an allowed root.
    static ValidationOutcome validate(std::string_view targetPath);
    static Verdict locate(std::string_view targetPath);
    // The check for measuring a folder: an allowed root or below it, widened by the
    // read-only extra root; the folder itself may not be a link either.
    static ValidationOutcome validateForRead(std::string_view targetPath);
    static Verdict locateForRead(std::string_view targetPath);
};

std::string_view toString(AppsPrivilegedPathPolicy::ValidationOutcome::Case kind);

}  // namespace brivane
