// A running application that owns at least one of the paths about to be removed, as the
// prompt to quit it names it.
#pragma once

#include <string>
#include <vector>

namespace brivane {

struct RunningAppOwner {
    std::string bundleID;
    std::string displayName;

    bool operator==(const RunningAppOwner&) const = default;
};

// By display name, the locale's case-insensitive order; a stable sort.
void sortRunningAppOwnersByName(std::vector<RunningAppOwner>& owners);

}  // namespace brivane
