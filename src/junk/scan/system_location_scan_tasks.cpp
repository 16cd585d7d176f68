/*
 * Scans four kinds of fixed location for junk: device backups, sandbox container caches, system
 * caches and the Trash folders. The tasks mostly list a folder's direct children, filter them,
 * measure each one and make an item from it. The system cache task also has a second way to
 * measure: folders the process cannot read go to an inspector, which is obtained from a factory
 * registered for the whole process. The Trash task differs in keeping entries of no size, both
 * while scanning and when predicates are applied.
 */
#include "junk/scan/system_location_scan_tasks.h"

#include <unistd.h>

#include <mutex>
#include <typeinfo>

#include "junk/scan/junk_scan_support.h"
#include "junk/scan/user_cache_scan_task.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/trash.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

const KnowledgeBasePredicate& knowledgeBasePredicate() {
    return *KnowledgeBasePredicate::defaultInstance();
}

bool rejectedByKnowledgeBase(const std::string& path) {
    return knowledgeBasePredicate().evaluate(platform::FileURL(path)) == PredicateResult::reject;
}

// A folder that is there but cannot be listed is noted in the scan's record, not read as
// an empty one.
std::vector<platform::DirectoryListingEntry> entriesOf(const std::string& folder, bool skipHidden) {
    return listFolderForScan(folder, skipHidden)
        .value_or(std::vector<platform::DirectoryListingEntry>{});
}

RemovalClassification classification(RemovalContentClass contentClass,
                                     Recoverability recoverability, RemovalReason reason) {
    return {contentClass, recoverability, reason, ClassificationConfidence::high};
}

}  // namespace

MobileBackupsScanTask::MobileBackupsScanTask(bool isResultAutoselectable,
                                             FilesystemAdapter& adapter)
    : isResultAutoselectable_(isResultAutoselectable), adapter_(adapter) {}

std::string MobileBackupsScanTask::name() const {
    return platform::L("junk.scan_task.mobile_backups.name", "iOS Device Backups");
}

// A missing or damaged Info.plist must not end the scan, so a failed read gives no name, and
// scan() then shows the backup folder's own name.
std::optional<std::string> MobileBackupsScanTask::deviceName(const platform::FileURL& backup) {
    try {
        const platform::PlistValue info =
            platform::readPropertyListFile(backup.path() + "/Info.plist");
        return info.stringForKey("Device Name");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<ScanItem> MobileBackupsScanTask::scan(const ScanProgress& progress) {
    const std::string root = platform::homePath("Library/Application Support/MobileSync/Backup");
    if (!directoryExists(root))
        return {};
    std::vector<ScanItem> items;
    const std::string category = name();
    for (const auto& entry : entriesOf(root, true)) {
        throwIfScanCancelled();
        // Loose files beside the backups are passed over; only folders are treated as backups.
        if (!directoryExists(entry.path))
            continue;
        const platform::FileURL url(entry.path, true);
        const std::string shown = deviceName(url).value_or(url.lastPathComponent());
        const std::int64_t size = measureJunkFolder(adapter_, entry.path, progress);
        if (size < 1)
            continue;
        ScanItem item = makeJunkItem(
            entry.path, true, size, category,
            classification(RemovalContentClass::userData, Recoverability::userMustReacquire,
                           RemovalReason::iosMobileBackup));
        item.displayName = shown;
        // A backup cannot be regenerated, as its classification says, so it is left unselected
        // whatever makeJunkItem chose.
        item.isDefaultSelected = false;
        items.push_back(std::move(item));
    }
    return items;
}

SandboxContainerCachesScanTask::SandboxContainerCachesScanTask(std::string containersRoot,
                                                               FilesystemAdapter& adapter)
    : containersRoot(std::move(containersRoot)), adapter_(adapter) {}

std::string SandboxContainerCachesScanTask::name() const {
    return platform::L("junk.scan_task.sandbox_app_caches.name", "Sandbox App Caches");
}

std::vector<ScanItem> SandboxContainerCachesScanTask::scan(const ScanProgress& progress) {
    if (!directoryExists(containersRoot))
        return {};
    const auto containers = entriesOf(containersRoot, true);
    platform::emitTrace(
        platform::TraceLine("task.sandbox.start").add("containers", containers.size()));
    const std::string category = name();
    std::vector<ScanItem> items;
    for (const auto& container : containers) {
        throwIfScanCancelled();
        // Rejecting the container here leaves out its whole cache folder; the check on each cache
        // entry below is a separate, finer one.
        if (rejectedByKnowledgeBase(container.path))
            continue;
        const std::string caches = container.path + "/Data/Library/Caches";
        if (!directoryExists(caches))
            continue;
        for (const auto& entry : entriesOf(caches, true)) {
            throwIfScanCancelled();
            // Links are dropped before anything is measured, so no size is taken through one to a
            // place outside the container.
            if (rejectedByKnowledgeBase(entry.path) || isSymbolicLink(entry.path))
                continue;
            bool isFolder = false;
            // Also fills in isFolder, which the URL and the item below depend on, so the
            // measurement has to come first.
            const std::int64_t size = measureJunkEntry(adapter_, entry.path, progress, isFolder);
            if (size <= 0)
                continue;
            const auto presentation = UserCacheScanTask::cachePresentation(
                platform::FileURL(entry.path, isFolder), std::nullopt, KnowledgeBase::shared());
            ScanItem item =
                makeJunkItem(entry.path, isFolder, size, category,
                             regenerableJunkClassification(RemovalReason::sandboxContainerCache));
            // When the presentation knows no owner for the entry, the container's folder name
            // stands as the subcategory and the container itself as the owning location.
            item.subCategory = presentation.subCategory.value_or(container.name);
            item.displayName = presentation.displayName;
            item.containerURL =
                presentation.containerURL.value_or(platform::FileURL(container.path, true));
            item.isDefaultSelected = isDefaultSelectablePath(entry.path);
            items.push_back(std::move(item));
        }
    }
    platform::emitTrace(platform::TraceLine("task.sandbox.finish").add("items", items.size()));
    return items;
}

// Used where no real inspector is available. It reports the helper as unavailable, so measure()
// returns 0 and unreadable folders give no items.
PrivilegedDirectoryInspection unavailablePrivilegedInspection(const std::string&,
                                                              const std::string&) {
    return {0, 0, true};
}

namespace {
// Guards the factory below. Both functions that touch the factory take this lock before they call
// inspectorFactory().
std::mutex inspectorFactoryLock;
PrivilegedDirectoryInspectorFactory& inspectorFactory() {
    static PrivilegedDirectoryInspectorFactory factory;
    return factory;
}
}  // namespace

void setPrivilegedDirectoryInspectorFactory(PrivilegedDirectoryInspectorFactory factory) {
    std::lock_guard guard(inspectorFactoryLock);
    // Storing an empty factory is allowed: makePrivilegedDirectoryInspector then falls back to the
    // unavailable inspection.
    inspectorFactory() = std::move(factory);
}

PrivilegedDirectoryInspector makePrivilegedDirectoryInspector() {
    PrivilegedDirectoryInspectorFactory factory;
    {
        // The factory is copied under the lock and called after it is released. A std::mutex
        // cannot be locked twice by one thread, so a factory that registered another one would
        // otherwise block itself.
        std::lock_guard guard(inspectorFactoryLock);
        factory = inspectorFactory();
    }
    // Two cases end in the fallback: no factory registered, and a factory that returns an empty
    // inspector. The caller thus gets something it can call either way.
    PrivilegedDirectoryInspector inspector = factory ? factory() : nullptr;
    return inspector ? inspector : PrivilegedDirectoryInspector(unavailablePrivilegedInspection);
}

SystemCacheScanTask::SystemCacheScanTask(PrivilegedDirectoryInspector inspector,
                                         FilesystemAdapter& adapter, ReadabilityCheck isReadable)
    : inspector_(inspector ? std::move(inspector)
                           : PrivilegedDirectoryInspector(unavailablePrivilegedInspection)),
      adapter_(adapter),
      isReadable_(isReadable ? std::move(isReadable)
                             : ReadabilityCheck([](const std::string& path) {
                                   // R_OK on a folder asks only whether the folder itself can be
                                   // listed; it says nothing about the folders beneath it.
                                   return ::access(path.c_str(), R_OK) == 0;
                               })) {}

const std::vector<SystemCacheScanTask::Target>& SystemCacheScanTask::targets() {
    // The flag in each entry decides the shape of the result. With false, each direct child
    // becomes a candidate of its own; with true, the folder is measured and offered as one item.
    static const std::vector<Target> table{
        {"/Library/Caches", false, "用户级系统缓存根,子项绝大多数可再生(iconservices 图标缓存等)"},
        {"/System/Library/Caches/com.apple.coresymbolicationd", true,
         "符号化缓存(崩溃/调试符号),可再生;⚠️ 在 /System 上仅 size "
         "可读,SIP-on "
         "机器删不掉(SIP "
         "保护 "
         "/System),清理策略待定"},
    };
    return table;
}

const std::vector<SystemCacheScanTask::SensitivePrefix>& SystemCacheScanTask::sensitivePrefixes() {
    static const std::vector<SensitivePrefix> table{
        {"com.apple.kext", "内核扩展 cache,误删可能导致启动问题"},
        {"com.apple.ams", "Apple Media Services,涉及 iTunes / Music 登录凭据"},
    };
    return table;
}

bool SystemCacheScanTask::isSensitiveCacheName(const std::string& name) {
    for (const auto& sensitive : sensitivePrefixes()) {
        // A prefix covers a whole family of names: "com.apple.kext" also matches
        // "com.apple.kextcache". The comparison is case-sensitive.
        if (name.starts_with(sensitive.prefix))
            return true;
    }
    return false;
}

std::string SystemCacheScanTask::name() const {
    return platform::L("junk.scan_task.system_cache_files.name", "System Cache Files");
}

// helperUnavailable is both read and written, and belongs to one scan. Once the inspector reports
// that its helper is missing, later unreadable folders return 0 without another call: with three
// such folders and a first answer of unavailable, the inspector is called once and none of the
// three becomes an item. The next scan starts with a fresh flag and asks again.
std::int64_t SystemCacheScanTask::measure(const platform::FileURL& folder, bool needsHelper,
                                          bool& helperUnavailable, const ScanProgress& progress) {
    if (needsHelper) {
        if (helperUnavailable)
            return 0;
        const PrivilegedDirectoryInspection inspection =
            inspector_(folder.path(), "systemcache:" + folder.lastPathComponent());
        if (inspection.helperUnavailable) {
            helperUnavailable = true;
            platform::emitTrace(platform::TraceLine("systemCache.helper.unavailable")
                                    .add("path", folder.path())
                                    .add("action", "skip_remaining_root_owned_helper"));
            return 0;
        }
        platform::emitTrace(platform::TraceLine("systemCache.item.privileged")
                                .add("path", folder.path())
                                .add("size", inspection.totalBytes)
                                .add("n", inspection.itemCount));
        return inspection.totalBytes;
    }
    // The deadline is counted from this call, so each folder gets the full allowance and a slow
    // one does not use up the time of those after it.
    const DirectoryMeasurement measured = adapter_.measureSize(
        folder.path(), ScanOptions(0x29), platform::monotonicNow() + kFolderDeadline, progress);
    // Checked before the result is used, so that a count cut short by cancellation is not taken
    // for the folder's size.
    throwIfScanCancelled();
    // Running out of time is not an error: the bytes counted so far are still returned, so the
    // size shown for such a folder can be too low.
    if (measured.timedOut) {
        platform::emitTrace(platform::TraceLine("systemCache.item.deadline")
                                .add("path", folder.path())
                                .add("partialSize", measured.bytes));
    }
    return measured.bytes;
}

ScanItem SystemCacheScanTask::makeItem(const platform::FileURL& url, std::int64_t size,
                                       bool needsHelper) const {
    ScanItem item = makeJunkItem(url.path(), url.isDirectory(), size, name(),
                                 regenerableJunkClassification(RemovalReason::systemCache));
    // A folder that needed the helper is never preselected, whatever its path, and is marked below
    // as needing privileged removal. The two settings go together.
    item.isDefaultSelected = !needsHelper && isDefaultSelectablePath(url.path());
    item.requiresPrivilegedRemoval = needsHelper;
    return item;
}

std::vector<ScanItem> SystemCacheScanTask::scan(const ScanProgress& progress) {
    // Lives outside the target loop so that one unavailable answer holds for all remaining
    // targets.
    bool helperUnavailable = false;
    std::vector<ScanItem> items;
    for (const Target& target : targets()) {
        throwIfScanCancelled();
        const std::string path = platform::systemPath(target.path);
        std::vector<platform::FileURL> candidates;
        if (target.measureAsOneItem) {
            // Added without checking that it exists. If there is no such folder, the candidate
            // takes the branch for non-folders below, where a size under 1 drops it.
            candidates.emplace_back(path, true);
        } else if (directoryExists(path)) {
            // Children are entered as non-folders for now; their real kind is looked up in the
            // loop below, which builds a new URL with the right flag.
            for (const auto& entry : entriesOf(path, true))
                candidates.emplace_back(entry.path, false);
        }
        for (const platform::FileURL& candidate : candidates) {
            throwIfScanCancelled();
            if (isOutOfJunkScope(candidate.path()))
                continue;
            // The name check applies to listed children only. A target measured as one item was
            // named in the table on purpose and is not tested against the prefixes.
            if (!target.measureAsOneItem && isSensitiveCacheName(candidate.lastPathComponent()))
                continue;
            if (!directoryExists(candidate.path())) {
                const std::int64_t size = allocatedFileSize(candidate);
                if (size >= 1)
                    items.push_back(
                        makeItem(platform::FileURL(candidate.path(), false), size, false));
                continue;
            }
            // This one answer steers the rest of the loop: a readable folder is put to the
            // knowledge base and measured directly, while an unreadable one is measured by the
            // inspector and its item marked for privileged removal.
            const bool readable = isReadable_(candidate.path());
            if (readable && rejectedByKnowledgeBase(candidate.path()))
                continue;
            if (progress)
                progress(candidate.path());
            const platform::FileURL folder(candidate.path(), true);
            const std::int64_t size = measure(folder, !readable, helperUnavailable, progress);
            // Also drops the folders for which measure() returned 0 because the helper was
            // unavailable.
            if (size >= 1)
                items.push_back(makeItem(folder, size, !readable));
        }
    }
    return items;
}

// The predicates are ignored on purpose of this override: the result is exactly that of scan(),
// which has already applied its own checks and dropped whatever is under one byte.
std::vector<ScanItem> SystemCacheScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                                  const ScanPredicates&) {
    return scan(progress);
}

TrashScanTask::TrashScanTask(FilesystemAdapter& adapter) : adapter_(adapter) {}

std::string TrashScanTask::name() const {
    return platform::L("junk.cleanup.category.trash_bins.title", "Trash");
}

std::vector<ScanItem> TrashScanTask::scanTrashFolder(const std::string& folder,
                                                     const std::string& category,
                                                     const ScanProgress& progress) {
    std::vector<ScanItem> items;
    // Hidden entries are listed too, unlike in the other tasks here, because a hidden file that
    // was thrown away is still in the Trash.
    for (const auto& entry : entriesOf(folder, false)) {
        throwIfScanCancelled();
        // A link is never measured through: what it points to is not in the Trash.
        if (entry.name == ".DS_Store" || isSymbolicLink(entry.path))
            continue;
        bool isFolder = false;
        const std::int64_t size = measureJunkEntry(adapter_, entry.path, progress, isFolder);
        // No size test comes before this, so an empty file or folder becomes an item as well.
        // scanApplyingPredicates below removes the size filter to keep such items in the result.
        ScanItem item = makeJunkItem(
            entry.path, isFolder, size, category,
            classification(RemovalContentClass::userDiscarded, Recoverability::userMustReacquire,
                           RemovalReason::userTrash));
        // The group is the same for all Trash folders; the category passed in tells the home Trash
        // from those of mounted volumes.
        item.group = name();
        item.isDefaultSelected = isDefaultSelectablePath(entry.path);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ScanItem> TrashScanTask::scanApplyingPredicates(const ScanProgress& progress,
                                                            const ScanPredicates& predicates) {
    // What takes no room is in the Trash as much as the rest, and goes when it is emptied.
    ScanPredicates kept;
    for (const auto& predicate : predicates) {
        // The null test must come first, since typeid needs an object to look at; null entries are
        // dropped. The type comparison is exact, so a class derived from FileSizePredicate would
        // be kept and would still filter.
        if (predicate && typeid(*predicate) != typeid(FileSizePredicate))
            kept.push_back(predicate);
    }
    // The qualified name selects the base class version. A plain call would come back to this
    // override and recurse without end.
    return ScanTask::scanApplyingPredicates(progress, kept);
}

std::vector<ScanItem> TrashScanTask::scan(const ScanProgress& progress) {
    // This platform's Trash folders: the home Trash first, then each volume's own.
    std::vector<ScanItem> items;
    for (const platform::TrashLocation& trash : platform::trashFolders()) {
        throwIfScanCancelled();
        // An empty topdir marks the home Trash; any other value means the folder belongs to a
        // volume.
        const bool isHome = trash.topdir.empty();
        const std::string category =
            isHome ? platform::L("junk.scan_task.trash.category.system", "System Trash")
                   : platform::L("junk.scan_task.trash.category.mounted", "Mounted Volume Trash");
        if (!directoryExists(trash.files))
            continue;
        auto found = scanTrashFolder(trash.files, category, progress);
        // The items are moved out of found, which is not used again, so their strings are not
        // copied.
        items.insert(items.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    }
    return items;
}

}  // namespace brivane
