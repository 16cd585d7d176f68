/*
 * Sorts owners in place by display name alone, so "Notes" and "notes" count as equal and keep the
 * order they came in.
 */
#include "shared/running_app_owner.h"

#include <algorithm>

#include "platform/text/text.h"

namespace brivane {

void sortRunningAppOwnersByName(std::vector<RunningAppOwner>& owners) {
    std::stable_sort(owners.begin(), owners.end(),
                     [](const RunningAppOwner& a, const RunningAppOwner& b) {
                         return platform::caseInsensitiveCompare(a.displayName, b.displayName) < 0;
                     });
}

}  // namespace brivane
