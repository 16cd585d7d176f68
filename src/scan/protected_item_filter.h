// Drops the findings that the shared knowledge-base predicate rejects.
#pragma once

#include <cstddef>
#include <vector>

#include "scan/scan_item.h"

namespace brivane {

class KnowledgeBasePredicate;

// Above this many items the verdicts are taken in parallel.
inline constexpr std::size_t kProtectedFilterSerialLimit = 255;

// The items the shared default knowledge-base predicate does not reject, unchanged and
// in input order (soft rejections survive).
std::vector<ScanItem> filterProtectedScanItems(const std::vector<ScanItem>& items);
// The same with another predicate.
std::vector<ScanItem> filterProtectedScanItems(const std::vector<ScanItem>& items,
                                               const KnowledgeBasePredicate& predicate);

}  // namespace brivane
