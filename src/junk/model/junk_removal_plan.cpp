/*
 * Names the reasons for skipping an item, counts a plan's skipped items by reason and sums its
 * planned bytes, and puts candidates into planning order. The three named counts all go through
 * skippedCount, so they read the skipped list afresh at each call and hold no state of their own.
 * The sort compares standardised paths, first by their number of components and then by name,
 * which puts a folder ahead of everything inside it.
 */
#include "junk/model/junk_removal_plan.h"

#include <algorithm>
#include <array>

#include "platform/core/enum_names.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// Listed in the order of the enumerators. The array holds no enum values, so position is the only
// link between a name and its reason.
constexpr std::array<std::string_view, 3> kSkipReasonNames = {
    "safetyRejected", "coveredByPlannedParent", "coversRejectedDescendant"};

}  // namespace

std::string_view rawValue(JunkRemovalSkipReason reason) {
    return platform::enumName(kSkipReasonNames, reason);
}

std::optional<JunkRemovalSkipReason> junkRemovalSkipReasonFromRawValue(std::string_view raw) {
    return platform::enumFromName<JunkRemovalSkipReason>(kSkipReasonNames, raw);
}

std::string localizedSkipDetail(JunkRemovalSkipReason reason) {
    switch (reason) {
        case JunkRemovalSkipReason::safetyRejected:
            // Must keep the fail-safe skip meaning.
            return platform::L("junk.removal.plan.skip.safety_rejected",
                               "This item may be in use by a running app or did not pass "
                               "deletion-boundary safety checks, so Brivane skipped it.");
        case JunkRemovalSkipReason::coveredByPlannedParent:
            // Must keep the duplicate-counting meaning.
            return platform::L(
                "junk.removal.plan.skip.covered_by_parent",
                "Covered by a parent directory, preventing duplicate deletion and duplicate "
                "counting.");
        case JunkRemovalSkipReason::coversRejectedDescendant:
            // Must keep the fail-safe skip meaning.
            return platform::L("junk.removal.plan.skip.covers_rejected_descendant",
                               "This parent directory contains an item that is currently "
                               "blocked from deletion, so Brivane skipped the parent directory.");
    }
    // Reached only by a value that is none of the three enumerators; the text is then empty.
    return {};
}

std::int64_t JunkRemovalPlan::skippedCount(JunkRemovalSkipReason reason) const {
    return std::count_if(skippedItems.begin(), skippedItems.end(),
                         [&](const JunkRemovalSkippedItem& item) { return item.reason == reason; });
}

std::int64_t JunkRemovalPlan::blockedCount() const {
    return skippedCount(JunkRemovalSkipReason::safetyRejected);
}

std::int64_t JunkRemovalPlan::coalescedCount() const {
    return skippedCount(JunkRemovalSkipReason::coveredByPlannedParent);
}

std::int64_t JunkRemovalPlan::coversRejectedDescendantCount() const {
    return skippedCount(JunkRemovalSkipReason::coversRejectedDescendant);
}

std::int64_t JunkRemovalPlan::plannedBytes() const {
    std::int64_t total = 0;
    for (const JunkRemovalPlanItem& item : plannedItems)
        total += item.estimatedBytes;
    return total;
}

std::size_t pathComponentCount(std::string_view path) {
    // Empty pieces do not count, so doubled or trailing slashes change nothing: "/Users/a//b/" has
    // 3 components and "/" has 0.
    return platform::splitNonEmpty(path, '/').size();
}

void sortCandidatesForPlanning(std::vector<JunkRemovalCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const JunkRemovalCandidate& a, const JunkRemovalCandidate& b) {
                         const std::string pathA = platform::standardizePath(a.url.path());
                         const std::string pathB = platform::standardizePath(b.url.path());
                         const std::size_t depthA = pathComponentCount(pathA);
                         const std::size_t depthB = pathComponentCount(pathB);
                         // Depth decides before the name: "/z" with 1 component comes before
                         // "/a/b" with 2, whatever the names say.
                         if (depthA != depthB)
                             return depthA < depthB;
                         // Equal paths must give false here, as the sort needs a strict order;
                         // duplicates then stay in the order they came in.
                         return platform::finderCompare(pathA, pathB) < 0;
                     });
}

}  // namespace brivane
