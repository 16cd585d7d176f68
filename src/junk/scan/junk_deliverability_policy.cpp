/*
 * Re-examines findings that are selected by default and withdraws the selection where a check
 * fails. The checks run in a fixed order: text and classification, then the deletion boundary,
 * then deletability. A single item, or a list judged with replaced checks, goes through the stored
 * functions; a list judged with the default checks is grouped by folder so that lookups are
 * shared. Both routes have to reach the same verdict, so a rule changed in one must be changed in
 * the other.
 */
#include "junk/scan/junk_deliverability_policy.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/entry_folder.h"
#include "platform/fs/file_access.h"
#include "scan/deletion_safety_guard.h"
#include "scan/knowledge_base.h"
#include "scan/protected_item_filter.h"
#include "scan/scan_exclusions.h"
#include "scan/user_content_landmines.h"

namespace brivane {

namespace {

bool isWithinDefaultBoundary(const platform::FileURL& url) {
    return DeletionSafetyGuard::isWithinSafeBoundary(url);
}

// What only the finding's own text and classification decide.
bool passesTextChecks(const ScanItem& item) {
    const std::string& path = item.url.path();
    return item.classification && !isExcludedFromScan(path) &&
           !UserContentLandmines::isLandmine(path);
}

}  // namespace

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy()
    : JunkDeliverabilityPolicy(isWithinDefaultBoundary, [](const std::string& path) {
          return platform::isDeletableFile(path);
      }) {
    // Set only in this constructor, because judgeByFolder calls the safety guard directly for most
    // items. With replaced checks that route would bypass them.
    judgesByFolder_ = true;
}

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy(BoundaryCheck isWithinSafeBoundary,
                                                   DeletableCheck isDeletable)
    : isWithinSafeBoundary_(std::move(isWithinSafeBoundary)),
      isDeletable_(std::move(isDeletable)) {}

void JunkDeliverabilityPolicy::applyDeliverabilityPolicy(ScanItem& item) const {
    // An unselected item is left as it is, so it is not marked for privileged removal either.
    if (!item.isDefaultSelected)
        return;
    if (!passesTextChecks(item) || !isWithinSafeBoundary_(item.url)) {
        item.isDefaultSelected = false;
        return;
    }
    // Reached only by items inside the boundary, so this method does not mark anything outside it
    // for privileged removal.
    if (!isDeletable_(item.url.path())) {
        item.isDefaultSelected = false;
        item.requiresPrivilegedRemoval = true;
    }
}

void JunkDeliverabilityPolicy::applyDeliverabilityPolicy(std::vector<ScanItem>& items) const {
    if (judgesByFolder_) {
        judgeByFolder(items);
        return;
    }
    // Each call changes just its own item, so the calls need no lock. Replaced checks may run on
    // several threads at once and must allow for that.
    platform::concurrentPerformAbove(
        kProtectedFilterSerialLimit, items.size(),
        [&](std::size_t index) { applyDeliverabilityPolicy(items[index]); });
}

void JunkDeliverabilityPolicy::judgeByFolder(std::vector<ScanItem>& items) const {
    // The two lists run in step: with items 0 and 2 selected, position 1 stands for item 2. The
    // paths are views into the items, so the list must not be resized while they are in use.
    std::vector<std::size_t> selected;
    std::vector<std::string_view> paths;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].isDefaultSelected) {
            selected.push_back(index);
            paths.push_back(items[index].url.path());
        }
    }
    const KnowledgeBase& knowledge = KnowledgeBase::shared();
    platform::judgeInFolders(
        paths, kProtectedFilterSerialLimit,
        [&](std::size_t at, const platform::PathInFolder& place) {
            ScanItem& item = items[selected[at]];
            // Without an opened folder, the item is judged on its own by path. A failed text check
            // takes the same way out, where the selection is cleared.
            if (place.folder == nullptr || !passesTextChecks(item)) {
                applyDeliverabilityPolicy(item);
                return;
            }
            // One lookup serves both the boundary check and the deletability check.
            const std::optional<struct stat> status = place.folder->entryStatus(place.name);
            if (!DeletionSafetyGuard::isWithinSafeBoundary(
                    item.url, knowledge, place.folder->resolvedEntry(place.name, status))) {
                item.isDefaultSelected = false;
                return;
            }
            // An entry whose status could not be read counts as one the user cannot remove.
            if (!status || !place.folder->mayRemove(*status)) {
                item.isDefaultSelected = false;
                item.requiresPrivilegedRemoval = true;
            }
        });
}

}  // namespace brivane
