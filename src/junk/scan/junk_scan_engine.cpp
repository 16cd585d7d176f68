/*
 * Runs the junk tasks concurrently and turns their raw findings into one consistent result.
 * Findings flow through a fixed sequence: merge those with the same path, drop those out of scope,
 * take nested sizes out of the enclosing ones, review the selection, then total and build the
 * tree. Each step relies on the ones before it, so their order matters. The task list, the
 * predicates and the selection policy are all supplied through the constructor, and cancellation
 * is carried by a token shared with the running tasks.
 */
#include "junk/scan/junk_scan_engine.h"

#include <algorithm>
#include <future>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "junk/scan/junk_scan_task_list.h"
#include "junk/scan/owning_app_resolver.h"
#include "platform/core/trace.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/byte_count_format.h"
#include "scan/cancellation_error.h"
#include "scan/protected_item_filter.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"
#include "scan/scan_tree_builder.h"

namespace brivane {

namespace {

bool isGeneric(const ScanItem& item, const std::vector<std::string>& genericCategories) {
    return std::find(genericCategories.begin(), genericCategories.end(), item.category) !=
           genericCategories.end();
}

void throwIfCancelled(const ScanCancellationToken& token) {
    if (token.isCancelled())
        throw CancellationError();
}

// The scan's snapshot of the running applications, read on a thread of its own from the
// moment the predicates are made: reading every process costs more than a small scan's
// walks, and no task needs it before it has findings to judge (the verdict itself never
// looks at the snapshot, only at the fixed identifiers).
class SnapshotProcessIgnorePredicate final : public ScanPredicate {
  public:
    SnapshotProcessIgnorePredicate()
        : snapshot_(std::async(std::launch::async, [] {
                        return std::make_shared<const ProcessIgnorePredicate>(true);
                    }).share()) {}
    PredicateResult evaluate(const ScanItem& item) const override {
        // Blocks until the snapshot is ready. If reading it failed, the exception is thrown again
        // at each call.
        return snapshot_.get()->evaluate(item);
    }

  private:
    // The last copy of this future waits for the thread when destroyed, so dropping the predicate
    // early, as on cancellation, can still take as long as the snapshot.
    std::shared_future<std::shared_ptr<const ProcessIgnorePredicate>> snapshot_;
};

}  // namespace

// The categories are compared as localized text, so the keys here must give the same strings as
// the tasks put into their findings. A mismatch would make a generic finding count as a specific
// one.
std::vector<std::string> genericJunkCacheCategories() {
    return {
        platform::L("junk.scan_task.user_cache_files.name", "User Cache Files"),
        platform::L("junk.scan_task.system_cache_files.name", "System Cache Files"),
        platform::L("junk.scan_task.darwin_user_caches.name", "Darwin User Caches"),
        platform::L("junk.scan_task.sandbox_app_caches.name", "Sandbox App Caches"),
    };
}

// Decides by the first difference found: a specific category beats a generic one, then having a
// subcategory wins, then having a display name, then the longer category. On a full tie the
// existing finding stays, so the earlier one wins.
bool isPreferredDuplicate(const ScanItem& newcomer, const ScanItem& existing,
                          const std::vector<std::string>& genericCategories) {
    const bool newcomerGeneric = isGeneric(newcomer, genericCategories);
    const bool existingGeneric = isGeneric(existing, genericCategories);
    // When exactly one of the two is generic, the newcomer wins if that one is the existing
    // finding.
    if (newcomerGeneric != existingGeneric)
        return existingGeneric;
    if (newcomer.subCategory.has_value() != existing.subCategory.has_value())
        return newcomer.subCategory.has_value();
    if (newcomer.displayName.has_value() != existing.displayName.has_value())
        return newcomer.displayName.has_value();
    // In English, "Sandbox App Caches" with 18 characters beats "User Cache Files" with 16.
    return platform::characterCount(newcomer.category) >
           platform::characterCount(existing.category);
}

std::vector<ScanItem> deduplicateByPath(std::vector<ScanItem> items) {
    const std::vector<std::string> genericCategories = genericJunkCacheCategories();
    // Each path's winner and whether every finding of it was selected, decided before any
    // item moves, so the keys can be the items' own paths.
    struct Slot {
        std::size_t winner;
        bool allSelected;
    };
    std::vector<Slot> slots;
    slots.reserve(items.size());
    std::unordered_map<std::string_view, std::size_t> positions;
    positions.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const ScanItem& item = items[index];
        // FileURL keeps its path standardised ("." and ".." resolved, links kept).
        const auto [position, inserted] = positions.try_emplace(item.url.path(), slots.size());
        if (inserted) {
            slots.push_back({index, item.isDefaultSelected});
            continue;
        }
        Slot& slot = slots[position->second];
        // One unselected finding is enough to leave the path unselected, even if the winner itself
        // was selected.
        slot.allSelected = slot.allSelected && item.isDefaultSelected;
        if (isPreferredDuplicate(item, items[slot.winner], genericCategories))
            slot.winner = index;
    }
    std::vector<ScanItem> unique;
    unique.reserve(slots.size());
    // Slots stand in order of first appearance, so the result keeps that order. Moving the items
    // may invalidate the map's keys, which is why the map is not used from here on.
    for (const Slot& slot : slots) {
        unique.push_back(std::move(items[slot.winner]));
        unique.back().isDefaultSelected = slot.allSelected;
    }
    return unique;
}

// Makes sizes additive by taking each finding's bytes out of its nearest enclosing finding. With
// /a at 100, /a/b at 60 and /a/b/c at 10, the results are 40, 50 and 10, which again add up to
// 100. Paths must already be unique, since the map holds one position for each.
void resolveNestedFindings(std::vector<ScanItem>& items) {
    std::unordered_map<std::string_view, std::size_t> positions;
    positions.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        positions.emplace(items[i].url.path(), i);
    std::vector<std::int64_t> nestedBytes(items.size(), 0);
    for (const ScanItem& item : items) {
        const std::string_view path = item.url.path();
        // Walks up one parent at a time and stops before the root, so a finding at "/" is not
        // treated as enclosing others.
        for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const auto enclosing = positions.find(path.substr(0, slash));
            if (enclosing == positions.end())
                continue;
            std::int64_t& total = nestedBytes[enclosing->second];
            // A negative size counts as zero, and a sum that overflows is held at the largest
            // value.
            if (__builtin_add_overflow(total, std::max<std::int64_t>(item.size, 0), &total))
                total = std::numeric_limits<std::int64_t>::max();
            // Stopping at the nearest one matters: going on would take the same bytes out of every
            // level above as well.
            break;
        }
    }
    // Sizes change only after all sums are complete, because the loop above needs the original
    // ones. The floor of zero covers an enclosing finding measured smaller than its contents, for
    // example 30 bytes against 50 nested.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (nestedBytes[i] > 0)
            items[i].size = std::max<std::int64_t>(items[i].size - nestedBytes[i], 0);
    }
}

// The lookup is installed once for the whole process, however many engines are made. An engine
// built directly through the other constructor does not install it.
JunkScanEngine::JunkScanEngine() : JunkScanEngine([] { return makeJunkScanTasks(); }) {
    // The removal of what the product's scans find checks running owners against the
    // owning-application table.
    static std::once_flag installed;
    std::call_once(installed, OwningAppResolver::installAsOwningBundleIDsLookup);
}

JunkScanEngine::JunkScanEngine(TaskListFactory makeTasks, JunkDeliverabilityPolicy policy,
                               PredicateFactory makePredicates, int maxConcurrentTasks)
    : makeTasks_(std::move(makeTasks)),
      policy_(std::move(policy)),
      makePredicates_(makePredicates ? std::move(makePredicates) : defaultPredicates),
      maxConcurrentTasks_(maxConcurrentTasks) {}

ScanPredicates JunkScanEngine::defaultPredicates() {
    // Creating this predicate starts the process snapshot, so each call begins a new one.
    auto processes = std::make_shared<const SnapshotProcessIgnorePredicate>();
    return {
        std::make_shared<const FileReachablePredicate>(),
        std::make_shared<const FileSizePredicate>(0),
        std::make_shared<const KnowledgeBasePredicate>(
            KnowledgeBasePredicate::defaultProtectedSubstrings(), compileProtectedRegexes(),
            KnowledgeBasePredicate::defaultProtectedBundleIDs()),
        std::move(processes),
    };
}

std::string JunkScanEngine::name() const {
    return platform::L("common.clean", "Clean");
}

ScanEngineResult JunkScanEngine::scan(const ScanProgress& progress) {
    // A token already set for the calling thread is used, so its owner can cancel this scan;
    // otherwise a fresh one is made.
    std::shared_ptr<ScanCancellationToken> token = ScanCancellationToken::current();
    if (!token)
        token = ScanCancellationToken::make();
    return runFullScan(progress, token, false);
}

ScanEngineResult JunkScanEngine::runFullScan(const ScanProgress& progress,
                                             const std::shared_ptr<ScanCancellationToken>& token,
                                             bool returnPartialOnCancel) {
    // Checked before the predicates are made, since making the default ones starts a thread, and
    // again before the task list is built.
    throwIfCancelled(*token);
    const ScanPredicates predicates = makePredicates_();
    throwIfCancelled(*token);
    const std::vector<std::shared_ptr<ScanTask>> tasks =
        makeTasks_ ? makeTasks_() : makeJunkScanTasks();

    platform::FolderTreeWalkResult read;
    std::vector<ScanItem> items =
        runTasksConcurrently(tasks, predicates, token, progress, maxConcurrentTasks_, &read);
    // When partial results are wanted, whatever the tasks brought back goes through the same steps
    // as a complete scan.
    if (!returnPartialOnCancel)
        throwIfCancelled(*token);

    // Merging comes first because the nesting step needs unique paths. Items out of scope leave
    // before that step, so they do not reduce the size of a folder that stays.
    items = deduplicateByPath(std::move(items));
    std::erase_if(items, [](const ScanItem& item) { return isOutOfJunkScope(item.url.path()); });
    resolveNestedFindings(items);
    policy_.applyDeliverabilityPolicy(items);
    // Summed after the nesting and policy steps, so nested bytes are not counted twice and
    // findings whose selection was cleared are left out.
    std::int64_t totalSize = 0;
    for (const ScanItem& item : items) {
        if (item.isDefaultSelected)
            totalSize += item.size;
    }

    ScanEngineResult result;
    // The tree is built before the items are moved into the result, which leaves the local list
    // unusable.
    result.rootNodes = buildScanTree(items);
    result.items = std::move(items);
    result.totalSize = totalSize;
    result.summaryLine1 = localizedJunkSizeSummary(formatByteCount(totalSize));
    result.summaryLine2 = platform::L("junk.scan_engine.summary.cleanable", "Cleanable");
    result.read = read;
    platform::emitTrace(platform::TraceLine("junk.scan.read")
                            .add("unreadableFolders", read.unreadableFolders)
                            .add("end", platform::folderTreeWalkEndName(read.end)));
    return result;
}

}  // namespace brivane
