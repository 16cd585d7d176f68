#include "scan/scan_task.h"

#include <utility>

namespace brivane {

std::vector<ScanItem> ScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                       const ScanPredicates& predicates) {
    return applyScanPredicates(scan(progress), predicates, isResultAutoselectable());
}

std::vector<ScanItem> applyScanPredicates(std::vector<ScanItem> items,
                                          const ScanPredicates& predicates,
                                          bool isResultAutoselectable) {
    std::vector<ScanItem> survivors;
    survivors.reserve(items.size());
    for (auto& item : items) {
        bool rejected = false;
        bool softRejected = false;
        for (const auto& predicate : predicates) {
            if (!predicate)
                continue;
            const PredicateResult verdict = predicate->evaluate(item);
            if (verdict == PredicateResult::reject) {
                rejected = true;
                break;
            }
            if (verdict == PredicateResult::softReject)
                softRejected = true;
        }
        if (rejected)
            continue;
        if (softRejected) {
            item.isDefaultSelected = false;
            item.predicateResult = PredicateResult::softReject;
        } else {
            item.predicateResult = PredicateResult::accept;
            if (!isResultAutoselectable)
                item.isDefaultSelected = false;
        }
        survivors.push_back(std::move(item));
    }
    return survivors;
}

}  // namespace brivane
