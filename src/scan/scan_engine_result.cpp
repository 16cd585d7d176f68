/*
 * Makes the result of a scan without findings, and the result that is left once some paths are
 * gone. The second filters the items, has a new tree built from them, puts the old selection back
 * by path and takes the total from the new roots.
 */
#include "scan/scan_engine_result.h"

#include <limits>

#include "platform/text/localization.h"
#include "scan/byte_count_format.h"
#include "scan/scan_tree_builder.h"

namespace brivane {

ScanEngineResult ScanEngineResult::empty() {
    ScanEngineResult result;
    result.summaryLine1 = platform::L("scan_engine.empty.summary", "No Issues");
    result.summaryLine2 = platform::L("scan_engine.empty.status", "Everything Looks Good");
    return result;
}

ScanEngineResult ScanEngineResult::removingPaths(const std::set<std::string>& removedPaths) const {
    // The copy shares its nodes with this result, so a selection change made through one shows in
    // the other.
    if (removedPaths.empty())
        return *this;

    std::set<std::string> surviving;
    for (const auto& root : rootNodes)
        surviving.merge(root->selectedPaths());
    for (const auto& removed : removedPaths)
        surviving.erase(removed);

    ScanEngineResult result;
    for (const auto& item : items) {
        if (removedPaths.count(item.url.path()) == 0)
            result.items.push_back(item);
    }
    result.rootNodes = buildScanTree(result.items);
    std::int64_t total = 0;
    for (const auto& root : result.rootNodes) {
        root->applySelectedPaths(surviving);
        const std::int64_t size = root->totalSize();
        if (__builtin_add_overflow(total, size, &total)) {
            // Overflow needs two numbers of the same sign, so the sign of size tells which limit
            // to stop at.
            total = size > 0 ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min();
        }
    }
    result.totalSize = total;
    result.read = read;
    result.summaryLine1 = formatByteCount(total);
    result.summaryLine2 = summaryLine2;
    result.incompleteNote = incompleteNote;
    return result;
}

}  // namespace brivane
