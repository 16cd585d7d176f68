// What the check of a folder's contents found before the folder is removed as a whole.
#pragma once

#include <optional>
#include <string>

namespace brivane {

struct JunkRemovalSubtreeVerdict {
    bool sensitive = false;  // a descendant triggered a protection rule
    bool truncated = false;  // the walk ran out of its budget first
    std::optional<std::string> triggerReason;
    // The triggering descendant's path relative to the folder.
    std::optional<std::string> triggerRelativeSubpath;

    bool operator==(const JunkRemovalSubtreeVerdict&) const = default;
};

}  // namespace brivane
