/*
 * Measures what the Mail store and Mail's download folders hold and offers each non-empty piece as
 * an unselected item. The attachment and trash tasks share scanMailStore, which goes through the
 * version folders, asks a finder for the matching folders in each, measures every match and has an
 * item built from it. Their finders differ only in the test they give to findMailFolders. The
 * downloads task instead takes the direct children of two fixed folders and filters them through
 * the knowledge base. A cancelled folder search stops quietly, and the checks after it throw.
 */
#include "junk/scan/mail_scan_tasks.h"

#include <sys/stat.h>

#include <functional>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// Shared by the measurements of all three tasks, so that their sizes are taken on the same terms.
constexpr ScanOptions kMailOptions{41};

std::string mailAttachmentsGroup() {
    return platform::L("junk.cleanup.category.mail_attachments.title", "Mail Attachments");
}

std::string mailTrashName() {
    return platform::L("junk.scan_task.mail_trash.name", "Mail Trash");
}

std::string mailDownloadsName() {
    return platform::L("junk.scan_task.mail_downloads.name", "Mail Downloads");
}

// Group and selection are set after makeJunkItem, because they must override whatever it put
// there. The category goes through makeJunkItem itself.
ScanItem makeMailItem(const std::string& path, bool isDirectory, std::int64_t size,
                      std::string group, std::string category,
                      RemovalClassification classification) {
    ScanItem item = makeJunkItem(path, isDirectory, size, std::move(category), classification);
    item.group = std::move(group);
    item.isDefaultSelected = false;
    return item;
}

// Walks the version folder (hidden entries left out) and records the folders `matches`
// accepts without descending into them. A cancelled scan ends the walk with what it has.
std::vector<std::string> findMailFolders(
    const std::string& versionFolder,
    const std::function<bool(const std::string& path, std::string_view name)>& matches) {
    std::vector<std::string> found;
    // Only folders can match, so the files (most of the store) are never read.
    enumerateFolderTree(versionFolder, true, [&](const DirectoryTreeEntry& entry) {
        // The walk is ended by its return value and not by an exception, so the finder hands back
        // a short list. Callers that need a complete one must check for cancellation themselves,
        // as scanMailStore does.
        if (isCurrentScanCancelled())
            return DirectoryTreeAction::stop;
        // An entry may arrive without a status; it is then treated as no folder and the walk goes
        // on.
        const bool isFolder = entry.status != nullptr && S_ISDIR(entry.status->st_mode);
        if (isFolder && matches(entry.path, entry.name)) {
            found.push_back(entry.path);
            // The size of a match covers everything inside it, so a second match further down
            // would be counted twice. "Deleted.mbox/Trash.mbox" therefore gives one result, the
            // outer folder.
            return DirectoryTreeAction::skipDescendants;
        }
        return DirectoryTreeAction::proceed;
    });
    return found;
}

// The attachments and trash tasks: one routine over the version folders.
std::vector<ScanItem> scanMailStore(
    FilesystemAdapter& adapter, const ScanProgress& progress,
    const std::function<std::vector<std::string>(const std::string&)>& findFolders,
    const std::function<ScanItem(const std::string&, std::int64_t)>& makeItem) {
    std::vector<ScanItem> items;
    for (const std::string& version : mailStoreVersionFolders()) {
        throwIfScanCancelled();
        for (const std::string& folder : findFolders(version)) {
            throwIfScanCancelled();
            const std::int64_t bytes = measureJunkFolder(adapter, folder, progress, kMailOptions);
            // Folders that measure as empty are left out, so each item offers something to free.
            if (bytes < 1)
                continue;
            items.push_back(makeItem(folder, bytes));
        }
    }
    // Catches a cancellation that cut the last search short before it found anything. Neither
    // check in the loops would run again, and an incomplete list would pass for a full one.
    throwIfScanCancelled();
    return items;
}

}  // namespace

std::vector<std::string> mailStoreVersionFolders() {
    std::vector<std::string> versions;
    for (const auto& entry : listFolderEntries(platform::homePath("Library/Mail"))) {
        // The test is case-sensitive and looks at the first letter only: a folder "V10" is taken
        // and "v10" is not. The folder check then drops plain files whose names happen to begin
        // with "V".
        if (entry.name.starts_with("V") && directoryExists(entry.path))
            versions.push_back(entry.path);
    }
    return versions;
}

MailAttachmentsScanTask::MailAttachmentsScanTask(FilesystemAdapter& adapter) : adapter_(adapter) {}

std::string MailAttachmentsScanTask::name() const {
    return mailAttachmentsGroup();
}

std::vector<std::string> MailAttachmentsScanTask::findAttachmentFolders(
    const std::string& versionFolder) {
    // The name must match exactly, including case, so a folder called "attachments" is walked
    // through like any other.
    return findMailFolders(versionFolder, [](const std::string&, std::string_view name) {
        return name == "Attachments";
    });
}

std::vector<ScanItem> MailAttachmentsScanTask::scan(const ScanProgress& progress) {
    const std::string group = mailAttachmentsGroup();
    const std::string category =
        platform::L("junk.scan_task.mail_attachments.category.sent_mail", "Sent Mail");
    const RemovalClassification classification{
        RemovalContentClass::userData, Recoverability::reDownloadable,
        RemovalReason::mailStoreAttachments, ClassificationConfidence::high};
    return scanMailStore(adapter_, progress, findAttachmentFolders,
                         [&](const std::string& folder, std::int64_t bytes) {
                             return makeMailItem(folder, true, bytes, group, category,
                                                 classification);
                         });
}

MailTrashScanTask::MailTrashScanTask(FilesystemAdapter& adapter) : adapter_(adapter) {}

std::string MailTrashScanTask::name() const {
    return mailTrashName();
}

std::vector<std::string> MailTrashScanTask::findTrashMailboxes(const std::string& versionFolder) {
    return findMailFolders(versionFolder, [](const std::string& path, std::string_view name) {
        // Only the folder's own name is searched, not its path; otherwise each folder beneath a
        // trash mailbox's parent could match because of a name higher up.
        const std::string lowered = platform::lowercased(name);
        const bool trashName = lowered.find("trash") != std::string::npos ||
                               lowered.find("废纸篓") != std::string::npos ||
                               lowered.find("deleted") != std::string::npos;
        if (!trashName)
            return false;
        const platform::FileURL url(path, true);
        // The extension is tried first and spares a look at the disk. "Deleted Messages.mbox"
        // contains "deleted" and is accepted at once, while a plain "Trash" folder needs a
        // "Messages" folder inside. Without one it is refused, and the walk goes on into it.
        return url.pathExtension() == "mbox" ||
               directoryExists(url.appendingPathComponent("Messages").path());
    });
}

std::vector<ScanItem> MailTrashScanTask::scan(const ScanProgress& progress) {
    // Uses the same text key as the group in TrashScanTask, so Mail's trash is grouped with the
    // ordinary Trash and told apart by its category.
    const std::string group = platform::L("junk.cleanup.category.trash_bins.title", "Trash");
    const std::string category = mailTrashName();
    const RemovalClassification classification{
        RemovalContentClass::userData, Recoverability::reDownloadable,
        RemovalReason::mailLocalTrash, ClassificationConfidence::high};
    return scanMailStore(
        adapter_, progress, findTrashMailboxes, [&](const std::string& folder, std::int64_t bytes) {
            return makeMailItem(folder, true, bytes, group, category, classification);
        });
}

MailDownloadsScanTask::MailDownloadsScanTask(FilesystemAdapter& adapter) : adapter_(adapter) {}

std::string MailDownloadsScanTask::name() const {
    return mailDownloadsName();
}

std::vector<ScanItem> MailDownloadsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    // Shares its group with the attachments task, so both kinds appear together; the category
    // keeps them distinct.
    const std::string group = mailAttachmentsGroup();
    const std::string category = mailDownloadsName();
    const RemovalClassification classification{
        RemovalContentClass::userDataDerived, Recoverability::reDownloadable,
        RemovalReason::mailDownloadsCache, ClassificationConfidence::high};
    std::vector<ScanItem> items;
    // Both places are tried on each scan, relative to the home folder: the plain Library one and
    // the one inside Mail's sandbox container.
    for (const char* relative : {"Library/Mail Downloads",
                                 "Library/Containers/com.apple.mail/Data/Library/Mail Downloads"}) {
        throwIfScanCancelled();
        for (const auto& child : listFolderEntries(platform::homePath(relative))) {
            throwIfScanCancelled();
            const platform::FileURL url(child.path);
            if (knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            bool isFolder = false;
            // measureJunkEntry also reports through isFolder whether the entry is a folder, so the
            // flag has its real value only after this call.
            const std::int64_t bytes =
                measureJunkEntry(adapter_, child.path, progress, isFolder, kMailOptions);
            if (bytes <= 0)
                continue;
            items.push_back(
                makeMailItem(child.path, isFolder, bytes, group, category, classification));
        }
    }
    // Covers a cancellation that arrives during the last measurement, after the final check inside
    // the loops.
    throwIfScanCancelled();
    return items;
}

}  // namespace brivane
