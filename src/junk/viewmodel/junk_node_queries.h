// The read-only questions the junk screens ask of a findings tree, and the removal
// targets they build from it, all on one definition of a leaf (no children, or an empty
// child list) and one field for a leaf's selection (isSelected). So what the manager
// counts, sizes and shows as selected is exactly what a removal is handed.
#pragma once

#include <cstdint>
#include <vector>

#include "junk/viewmodel/junk_cleanup_vocabulary.h"
#include "platform/core/file_url.h"
#include "scan/scan_node.h"

namespace brivane {

bool isJunkLeaf(const ScanNode& node);
// A leaf's selection; for an inner node, whether anything below it is selected.
bool isLeafSelected(const ScanNode& node);

int leafCount(const ScanNode& node);
int selectedLeafCount(const ScanNode& node);
// A leaf: isSelected equals isDefaultSelected; otherwise every child is at its default.
bool isAtDefaultSelection(const ScanNode& node);
// The selected leaves below the node (the node itself for a selected leaf), depth first.
ScanNodeList leafNodes(const ScanNodePtr& node);
ScanNodeList leafNodes(const ScanNodeList& nodes);
// The summed size of the selected leaves below the node, a selected empty folder at its
// own total size.
std::int64_t selectedBytes(const ScanNode& node);
// a + b, held at the bound it would pass, as every size of a tree is summed.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

// The file part of a removal request: every selected leaf with a path that is neither a
// simulator runtime nor a universal binary (those go to their own removals).
std::vector<JunkFileRemovalTarget> selectedFileRemovalTargets(const ScanNodeList& nodes);
// Every leaf with a path that is not selected: what a removal leaves in place, also
// inside a selected folder.
std::vector<platform::FileURL> unselectedFindingURLs(const ScanNodeList& nodes);
// Every selected leaf that is a simulator runtime.
std::vector<SimulatorRuntimeRemovalTarget> selectedSimulatorRuntimeTargets(
    const ScanNodeList& nodes);
// Every selected universal-binary leaf with a path, as the thinner takes it: the
// executable and the outermost application bundle it lies in. A leaf that is itself an
// application bundle is thinned through the executable its Info.plist names; a bundle
// without a usable one gives no target.
std::vector<UniversalBinaryRemovalTarget> selectedUniversalBinaryTargets(const ScanNodeList& nodes);

// Whether a leaf is a universal-binary finding (by its category).
bool isUniversalBinaryLeaf(const ScanNode& node);

}  // namespace brivane
