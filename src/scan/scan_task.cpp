#include "scan/scan_task.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/entry_folder.h"
#include "scan/protected_item_filter.h"

namespace brivane {

std::vector<ScanItem> ScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                       const ScanPredicates& predicates) {
    return applyScanPredicates(scan(progress), predicates, isResultAutoselectable());
}

namespace {

// The verdict the predicates give one item, asked in order: the first `reject` ends it.
// With its folder open, those that look at the file system look there.
PredicateResult combinedVerdict(const ScanItem& item, const ScanPredicates& predicates,
                                const platform::PathInFolder& place = {}) {
    bool softRejected = false;
    for (const auto& predicate : predicates) {
        if (!predicate)
            continue;
        const PredicateResult verdict =
            place.folder != nullptr ? predicate->evaluateInFolder(item, *place.folder, place.name)
                                    : predicate->evaluate(item);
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
    const bool looksInFolders =
        std::any_of(predicates.begin(), predicates.end(),
                    [](const auto& predicate) { return predicate && predicate->looksInFolders(); });
    if (looksInFolders) {
        // Findings mostly share folders: each is opened once and its findings looked up by
        // name, rather than each finding by its whole path.
        std::vector<std::string_view> paths;
        paths.reserve(items.size());
        for (const ScanItem& item : items)
            paths.push_back(item.url.path());
        platform::judgeInFolders(paths, kProtectedFilterSerialLimit,
                                 [&](std::size_t index, const platform::PathInFolder& place) {
                                     verdicts[index] =
                                         combinedVerdict(items[index], predicates, place);
                                 });
    } else {
        platform::concurrentPerformAbove(
            kProtectedFilterSerialLimit, items.size(), [&](std::size_t index) {
                verdicts[index] = combinedVerdict(items[index], predicates);
            });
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
