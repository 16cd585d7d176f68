// The item filter every scan task runs its findings through.
#pragma once

#include "scan/scan_item.h"

namespace brivane {

class ScanPredicate {
  public:
    virtual ~ScanPredicate() = default;
    // Must be safe to call from many threads at once.
    virtual PredicateResult evaluate(const ScanItem& item) const = 0;
};

}  // namespace brivane
