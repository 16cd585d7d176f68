// Turns the junk the user selected into a removal plan: what the deletion guard refuses
// is skipped, a selected folder absorbs everything selected inside it (so nothing is
// removed or counted twice), and a selected folder holding a refused item is not
// removed as a whole. Reads the disk, changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "junk/model/junk_removal_plan.h"
#include "junk/model/removal_file_identity.h"
#include "platform/core/file_url.h"
#include "scan/scan_item.h"

namespace brivane {

// The entries of a folder, hidden ones included, in the order the system lists them;
// empty for anything that cannot be listed.
std::vector<platform::FileURL> listDirectoryChildren(const platform::FileURL& folder);

class JunkRemovalPlanner {
  public:
    using IdentityCapture =
        std::function<std::optional<RemovalFileIdentity>(const platform::FileURL&)>;
    using ChildLister = std::function<std::vector<platform::FileURL>(const platform::FileURL&)>;

    JunkRemovalPlanner() = delete;

    // `directoryExpansionThreshold`, when given, first replaces a folder of more children
    // than that by one candidate per child.
    static JunkRemovalPlan build(
        const std::vector<JunkRemovalCandidate>& candidates,
        const IdentityCapture& captureIdentity = RemovalFileIdentity::capture,
        std::optional<std::int64_t> directoryExpansionThreshold = std::nullopt,
        const ChildLister& listChildren = listDirectoryChildren);

    // One candidate per scan item, in order, then build().
    static JunkRemovalPlan buildFromScanItems(const std::vector<ScanItem>& items);
    static JunkRemovalCandidate candidateFromScanItem(const ScanItem& item,
                                                      std::int64_t sourceIndex);

    static std::vector<JunkRemovalCandidate> expandDirectories(
        const std::vector<JunkRemovalCandidate>& candidates, std::int64_t threshold,
        const ChildLister& listChildren);

    // The standardised URL with the links of its folders resolved; the last component
    // stays as it is, so a link names the link.
    static platform::FileURL resolvedRemovalURL(const platform::FileURL& url);
};

}  // namespace brivane
