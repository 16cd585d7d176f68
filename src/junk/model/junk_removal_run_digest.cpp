/*
 * Puts run digests and run IDs in order, in place, by comparing text.
 */
#include "junk/model/junk_removal_run_digest.h"

#include <algorithm>

namespace brivane {

void sortRunDigestsNewestFirst(std::vector<std::pair<std::size_t, JunkRemovalRunDigest>>& digests) {
    std::stable_sort(digests.begin(), digests.end(), [](const auto& a, const auto& b) {
        // Text order matches time order only while the timestamps share one format.
        if (a.second.recordedAt != b.second.recordedAt)
            return a.second.recordedAt > b.second.recordedAt;
        return a.first > b.first;
    });
}

void sortRunIDs(std::vector<std::string>& runIDs) {
    std::stable_sort(runIDs.begin(), runIDs.end());
}

}  // namespace brivane
