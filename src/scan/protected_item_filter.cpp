/*
 * Asks a predicate for a verdict on each item and copies the items that are not rejected. Short
 * lists are handled in one pass; longer ones get their verdicts in parallel first and are copied
 * afterwards in order.
 */
#include "scan/protected_item_filter.h"

#include <cstdint>

#include "platform/dispatch/concurrent_perform.h"
#include "scan/scan_predicates.h"

namespace brivane {

std::vector<ScanItem> filterProtectedScanItems(const std::vector<ScanItem>& items) {
    return filterProtectedScanItems(items, *KnowledgeBasePredicate::defaultInstance());
}

std::vector<ScanItem> filterProtectedScanItems(const std::vector<ScanItem>& items,
                                               const KnowledgeBasePredicate& predicate) {
    std::vector<ScanItem> kept;
    if (items.size() <= kProtectedFilterSerialLimit) {
        for (const ScanItem& item : items) {
            if (predicate.evaluate(item) != PredicateResult::reject)
                kept.push_back(item);
        }
        return kept;
    }
    // One flag a slot (not vector<bool>, whose bits share bytes between threads).
    std::vector<std::uint8_t> keep(items.size(), 0);
    // `evaluate` runs on several threads at once here, so a predicate must allow concurrent calls.
    // Each call writes only its own slot, and copying waits for the serial loop below, which keeps
    // the input order.
    platform::concurrentPerform(items.size(), [&](std::size_t index) {
        keep[index] = predicate.evaluate(items[index]) != PredicateResult::reject ? 1 : 0;
    });
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (keep[index] != 0)
            kept.push_back(items[index]);
    }
    return kept;
}

}  // namespace brivane
