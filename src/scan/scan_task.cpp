#include "scan/scan_task.h"

#include <utility>

#include "platform/dispatch/concurrent_perform.h"
#include "scan/protected_item_filter.h"

namespace brivane {

std::vector<ScanItem> ScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                       const ScanPredicates& predicates) {
    return applyScanPredicates(scan(progress), predicates, isResultAutoselectable());
}

namespace {

// The verdict the predicates give one item, asked in order: the first `reject` ends it.
PredicateResult combinedVerdict(const ScanItem& item, const ScanPredicates& predicates) {
    bool softRejected = false;
    for (const auto& predicate : predicates) {
        if (!predicate)
            continue;
        const PredicateResult verdict = predicate->evaluate(item);
        if (verdict == PredicateResult::reject)
            return PredicateResult::reject;
        if (verdict == PredicateResult::softReject)
            softRejected = true;
    }
    return softRejected ? PredicateResult::softReject : PredicateResult::accept;
}

}  // namespace

std::vector<ScanItem> applyScanPredicates(std::vector<ScanItem> items,
                                          const ScanPredicates& predicates,
                                          bool isResultAutoselectable) {
    // Predicates may be asked from many threads at once, so long lists are judged in
    // parallel; the items keep their order either way.
    std::vector<PredicateResult> verdicts(items.size(), PredicateResult::accept);
    const auto judge = [&](std::size_t index) {
        verdicts[index] = combinedVerdict(items[index], predicates);
    };
    if (items.size() > kProtectedFilterSerialLimit) {
        platform::concurrentPerform(items.size(), judge);
    } else {
        for (std::size_t index = 0; index < items.size(); ++index)
            judge(index);
    }
    // The survivors close up in place: a second list as long would be new memory to touch.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < items.size(); ++index) {
        ScanItem& item = items[index];
        switch (verdicts[index]) {
            case PredicateResult::reject:
                continue;
            case PredicateResult::softReject:
                item.isDefaultSelected = false;
                item.predicateResult = PredicateResult::softReject;
                break;
            case PredicateResult::accept:
                item.predicateResult = PredicateResult::accept;
                if (!isResultAutoselectable)
                    item.isDefaultSelected = false;
                break;
        }
        if (kept != index)
            items[kept] = std::move(item);
        ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    return items;
}

}  // namespace brivane
