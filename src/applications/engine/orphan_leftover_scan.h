// Data that applications no longer installed left directly inside nine folders of the
// user's Library: entries whose names look like a bundle identifier, less those of
// installed applications, the system, this product, library namespaces and protected
// identifiers, grouped by identifier, largest first. Names are compared without regard
// to letter case, and the knowledge base judges each entry by its real path. Removes
// nothing.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "applications/engine/applications_report.h"
#include "scan/scan_task.h"

namespace brivane {

class PathRingBuffer;

struct InstalledBundleMatch {
    std::string identifier;
    std::string kind;  // "exact", "ancestor" or "descendant"
};

// The nine Library folders, under the current home, in walk order.
std::vector<std::string> orphanLeftoverRoots();

// The identifier split on ".", empty pieces dropped, lower-cased.
std::vector<std::string> bundleIDPieces(std::string_view identifier);

// The installed identifier the candidate is, lies above, or lies below; letter case
// ignored. `pieces` holds bundleIDPieces of each identifier in `installed`, same order.
std::optional<InstalledBundleMatch> matchInstalledBundleID(
    std::string_view candidate, const std::vector<std::string>& installed,
    const std::vector<std::vector<std::string>>& pieces);

// Ends in ".ImageCache" or ".SharedData", or begins with a known library's prefix;
// letter case ignored.
bool isLibraryNamespace(std::string_view candidate);

std::optional<platform::WallTime> fileModificationDate(const platform::FileURL& url);

// An entry whose measured (allocated) size is 4095 bytes or less is no leftover worth offering.
bool isOrphanEntryTooSmall(std::int64_t measuredSize);

// Synchronous; never throws. A cancelled scan token on the calling thread stops the walk
// and the groups found so far come back. Every group comes back not preselected.
std::vector<OrphanLeftoverGroup> scanOrphanLeftovers(
    const std::set<std::string>& installedBundleIDs, const ScanProgress& progress);
std::vector<OrphanLeftoverGroup> scanOrphanLeftoversSpecialized(
    const std::set<std::string>& installedBundleIDs, PathRingBuffer& ring);

}  // namespace brivane
