// What every scan engine returns: the flat findings, the tree the screens show, the
// total size and two summary lines.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/folder_walk_result.h"
#include "scan/scan_item.h"
#include "scan/scan_node.h"

namespace brivane {

struct ScanEngineResult {
    std::vector<ScanItem> items;
    // Copies of a result share these nodes.
    ScanNodeList rootNodes;
    std::int64_t totalSize = 0;
    std::string summaryLine1;
    std::string summaryLine2;
    // What the scan could not look at and why, in words; empty when it saw everything. A
    // card says it where it would otherwise only say it has nothing to do.
    std::string incompleteNote;
    // What the scan's walks and listings could not read, as one walk result: findings in
    // those folders are missing.
    platform::FolderTreeWalkResult read;

    // No findings: "No Issues" / "Everything Looks Good".
    static ScanEngineResult empty();

    // The result after `removedPaths` were removed: the tree is rebuilt from the items
    // left, and every surviving leaf keeps the selection it had, whatever its default.
    // Reads the current tree's selection, so it runs on the main thread.
    ScanEngineResult removingPaths(const std::set<std::string>& removedPaths) const;
};

}  // namespace brivane
