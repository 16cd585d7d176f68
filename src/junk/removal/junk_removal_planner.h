// Turns the junk the user selected into a removal plan: what the deletion guard refuses
// is skipped, a selected folder absorbs everything selected inside it (so nothing is
// removed or counted twice), a selected folder holding a refused item is not removed as
// a whole, and one holding a finding the user left unticked is removed around it. A log
// folder holding logs too recent to count is removed as the files that count, never
// whole. Reads the disk, changes nothing.
//
// Estimates are taken as the junk scan reports them: a candidate's estimate leaves out
// what the candidates inside it report, so a planned folder's estimate gathers those of
// the candidates it absorbs.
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
// An entry's bytes as the junk scan measures a cache folder: a folder's files by their
// allocated blocks, packages not entered; a file's allocated size; 0 for a link.
std::int64_t measureRemovalEntry(const platform::FileURL& entry);

class JunkRemovalPlanner {
  public:
    using IdentityCapture =
        std::function<std::optional<RemovalFileIdentity>(const platform::FileURL&)>;
    using ChildLister = std::function<std::vector<platform::FileURL>(const platform::FileURL&)>;
    // The bytes of one entry that a folder is removed around.
    using EntrySizer = std::function<std::int64_t(const platform::FileURL&)>;

    JunkRemovalPlanner() = delete;

    // `directoryExpansionThreshold`, when given, first replaces a folder of more children
    // than that by one candidate per child. `keptFindings` are the findings the user left
    // unticked: a selected folder holding one is not removed whole but as its other
    // entries, each planned with its measured bytes; the folders on the way down to the
    // kept finding and the finding itself stay.
    static JunkRemovalPlan build(
        const std::vector<JunkRemovalCandidate>& candidates,
        const IdentityCapture& captureIdentity = RemovalFileIdentity::capture,
        std::optional<std::int64_t> directoryExpansionThreshold = std::nullopt,
        const ChildLister& listChildren = listDirectoryChildren,
        const std::vector<platform::FileURL>& keptFindings = {},
        const EntrySizer& sizeEntry = measureRemovalEntry);

    // One candidate per scan item, in order, then build().
    static JunkRemovalPlan buildFromScanItems(
        const std::vector<ScanItem>& items,
        const std::vector<platform::FileURL>& keptFindings = {});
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
