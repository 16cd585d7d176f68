// Small findings trees for the scan detail's tests: leaves with a path and a default,
// folders over them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "scan/scan_node.h"

namespace brivane::testing {

inline ScanNodePtr detailLeaf(std::string name, std::int64_t size,
                              std::optional<std::string> path = std::nullopt,
                              bool isDefaultSelected = true) {
    ScanNode::Fields f;
    f.name = std::move(name);
    f.size = size;
    f.path = std::move(path);
    f.isDefaultSelected = isDefaultSelected;
    auto node = makeScanNode(std::move(f));
    node->setSelectedRecursively(isDefaultSelected);
    return node;
}

inline ScanNodePtr detailFolder(std::string name, ScanNodeList children,
                                std::optional<std::string> path = std::nullopt) {
    ScanNode::Fields f;
    f.name = std::move(name);
    f.path = std::move(path);
    f.children = std::move(children);
    return makeScanNode(std::move(f));
}

}  // namespace brivane::testing
