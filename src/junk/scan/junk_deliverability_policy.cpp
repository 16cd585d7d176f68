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

// Folders held open at once while their findings are judged; more are judged in turns.
constexpr std::size_t kFoldersAtOnce = 256;

bool isWithinDefaultBoundary(const platform::FileURL& url) {
    return DeletionSafetyGuard::isWithinSafeBoundary(url);
}

// What only the finding's own text and classification decide.
bool passesTextChecks(const ScanItem& item) {
    const std::string& path = item.url.path();
    return item.classification && !isExcludedFromScan(path) &&
           !UserContentLandmines::isLandmine(path);
}

// Opening a folder costs several lookups, so even a few are opened in parallel.
constexpr std::size_t kFolderSerialLimit = 8;

void performEach(std::size_t count, std::size_t serialLimit,
                 const std::function<void(std::size_t)>& judge) {
    if (count > serialLimit) {
        platform::concurrentPerform(count, judge);
        return;
    }
    for (std::size_t index = 0; index < count; ++index)
        judge(index);
}

std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/")
                                                         : path.substr(0, slash);
}

std::string_view nameIn(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy()
    : JunkDeliverabilityPolicy(isWithinDefaultBoundary, [](const std::string& path) {
          return platform::isDeletableFile(path);
      }) {
    judgesByFolder_ = true;
}

JunkDeliverabilityPolicy::JunkDeliverabilityPolicy(BoundaryCheck isWithinSafeBoundary,
                                                   DeletableCheck isDeletable)
    : isWithinSafeBoundary_(std::move(isWithinSafeBoundary)),
      isDeletable_(std::move(isDeletable)) {}

void JunkDeliverabilityPolicy::applyDeliverabilityPolicy(ScanItem& item) const {
    if (!item.isDefaultSelected)
        return;
    if (!passesTextChecks(item) || !isWithinSafeBoundary_(item.url)) {
        item.isDefaultSelected = false;
        return;
    }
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
    performEach(items.size(), kProtectedFilterSerialLimit,
                [&](std::size_t index) { applyDeliverabilityPolicy(items[index]); });
}

void JunkDeliverabilityPolicy::judgeByFolder(std::vector<ScanItem>& items) const {
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].isDefaultSelected)
            order.push_back(index);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return folderOf(items[a].url.path()) < folderOf(items[b].url.path());
    });
    const KnowledgeBase& knowledge = KnowledgeBase::shared();
    for (std::size_t first = 0; first < order.size();) {
        // One turn: the findings of up to kFoldersAtOnce folders, each with its folder's slot.
        std::vector<std::size_t> slotOf;
        std::vector<std::string_view> folders;
        std::size_t end = first;
        for (; end < order.size(); ++end) {
            const std::string_view folder = folderOf(items[order[end]].url.path());
            if (folders.empty() || folders.back() != folder) {
                if (folders.size() == kFoldersAtOnce)
                    break;
                folders.push_back(folder);
            }
            slotOf.push_back(folders.size() - 1);
        }
        // Opened before any finding is judged, so no thread waits for another's opening.
        std::vector<std::optional<platform::EntryFolder>> opened(folders.size());
        performEach(folders.size(), kFolderSerialLimit, [&](std::size_t i) {
            opened[i] = platform::EntryFolder::open(std::string(folders[i]));
        });
        performEach(end - first, kProtectedFilterSerialLimit, [&](std::size_t at) {
            ScanItem& item = items[order[first + at]];
            if (!passesTextChecks(item)) {
                item.isDefaultSelected = false;
                return;
            }
            const std::optional<platform::EntryFolder>& folder = opened[slotOf[at]];
            if (!folder) {
                applyDeliverabilityPolicy(item);
                return;
            }
            const std::string_view name = nameIn(item.url.path());
            const std::optional<struct stat> status = folder->entryStatus(name);
            if (!DeletionSafetyGuard::isWithinSafeBoundary(item.url, knowledge,
                                                           folder->resolvedEntry(name, status))) {
                item.isDefaultSelected = false;
                return;
            }
            if (!status || !folder->mayRemove(*status)) {
                item.isDefaultSelected = false;
                item.requiresPrivilegedRemoval = true;
            }
        });
        first = end;
    }
}

}  // namespace brivane
