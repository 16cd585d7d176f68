// Files a scan's flat findings into the tree the findings screens show: group, category,
// optional sub-category, one leaf per item, every level largest first.
#pragma once

#include <vector>

#include "scan/scan_item.h"
#include "scan/scan_node.h"

namespace brivane {

// Headings that are the same text in different Unicode forms (composed or decomposed
// accents) share one node, named as the first item wrote it. Nodes of equal size keep
// the order their first items had in the input. Safe on any thread: it touches only
// the nodes it makes.
ScanNodeList buildScanTree(const std::vector<ScanItem>& items);

}  // namespace brivane
