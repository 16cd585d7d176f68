// The clutter clean's question before it moves every copy of a duplicate: the groups of
// the clutter module's result whose every copy the user kept selected, found by the same
// rule the clutter page asks by, and the alert's texts.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "clutter/viewmodel/clutter_cleanup_texts.h"
#include "clutter/viewmodel/clutter_report.h"
#include "scan/scan_item.h"

namespace brivane {

struct SmartCareLastCopyQuestion {
    std::vector<ClutterLastCopyGroup> groups;
    bool operator==(const SmartCareLastCopyQuestion&) const = default;
};

// The groups among `all` (the clutter module's duplicates) whose every copy is among
// `selected`. Blocking (reads the files' dates as the clutter manager does): run it off
// the main thread.
std::vector<ClutterLastCopyGroup> clutterGroupsLosingEveryCopy(
    const std::vector<ScanItem>& all, const std::vector<ScanItem>& selected);

// The standardised paths of `selected` without the files of `groups`: what stays
// selected when the user keeps those groups.
std::set<std::string> selectionKeeping(const std::vector<ScanItem>& selected,
                                       const std::vector<ClutterLastCopyGroup>& groups);

struct SmartCareLastCopyAlert {
    std::string title;
    std::string message;
    std::string cancelText;
    std::string confirmText;
    bool operator==(const SmartCareLastCopyAlert&) const = default;
};
// The clutter page's question as an alert: the names (reordering and control characters
// spelled out), then that no copy would be kept and what those groups hold.
SmartCareLastCopyAlert lastCopyAlert(const SmartCareLastCopyQuestion& question);

}  // namespace brivane
