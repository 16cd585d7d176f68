// Which copy of a duplicate group stays: the newest by modification date, then one whose
// file has other names (removing it would free nothing), then the shorter name, then the
// shallower folder, then the path that sorts first.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "clutter/duplicates/clutter_duplicate_group.h"

namespace brivane {

// Whether `a` is the better copy to keep. The date test is skipped for a pair in
// which either date is missing.
bool retentionPrecedes(const ClutterDuplicateItem& a, const ClutterDuplicateItem& b);

// Sorts by retentionPrecedes, stably. When only some items carry a date the pairwise
// test can be cyclic (a before b before c before a); the items are then ordered by how
// many others each one precedes, and last by path, which gives the same order
// whenever the pairwise test is consistent.
void sortByRetentionRank(std::vector<ClutterDuplicateItem>& items);

// The url of the copy to keep; the caller's list is left as it is. Not for an empty
// list.
platform::FileURL retainedDuplicateURL(const std::vector<ClutterDuplicateItem>& items);

// The copy number a file name carries: "report (2).pdf" 2, "report 7" 7, "report
// copy" 1, "report Copy 3" 3, anything else 0.
std::int64_t copySuffixNumber(std::string_view fileName);

}  // namespace brivane
