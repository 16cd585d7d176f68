/*
 * Looks in two fixed folders of the home folder for revision store entries and reports each one
 * that holds data as irreplaceable user data. An entry must get past the knowledge base and then
 * the name test before it is measured, so the costly step runs last. The scan checks for
 * cancellation before each folder and each entry, and a cancelled scan returns no findings.
 */
#include "junk/scan/document_versions_scan_task.h"

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"

namespace brivane {

DocumentVersionsScanTask::DocumentVersionsScanTask(FilesystemAdapter& adapter)
    : adapter_(adapter) {}

std::string DocumentVersionsScanTask::name() const {
    return platform::L("junk.scan_task.document_versions.name", "Document Versions");
}

// The "-wal" and "-shm" endings are those SQLite gives to the files it keeps beside a database.
bool DocumentVersionsScanTask::isRevisionStoreEntryName(std::string_view name) {
    return name == "db-V1" || name.ends_with(".sqlite") || name.ends_with("-wal") ||
           name.ends_with("-shm");
}

std::vector<ScanItem> DocumentVersionsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string category = name();
    const RemovalClassification classification{
        RemovalContentClass::userData, Recoverability::irreplaceable,
        RemovalReason::documentVersionHistory, ClassificationConfidence::high};
    std::vector<ScanItem> items;
    // The second folder lies inside the first. The first pass does not report it as an entry,
    // because "PerUID" fails the name test, so its contents are not counted twice.
    for (const char* relative : {".DocumentRevisions-V100", ".DocumentRevisions-V100/PerUID"}) {
        throwIfScanCancelled();
        const std::string root = platform::homePath(relative);
        if (!directoryExists(root))
            continue;
        if (progress)
            progress(root);
        for (const auto& child : listFolderEntries(root, false)) {
            throwIfScanCancelled();
            const platform::FileURL url(child.path);
            if (knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            if (!isRevisionStoreEntryName(child.name))
                continue;
            bool isFolder = false;
            // Measuring also sets isFolder, which the item built below needs.
            const std::int64_t bytes = measureJunkEntry(adapter_, child.path, progress, isFolder);
            if (bytes <= 0)
                continue;
            ScanItem item = makeJunkItem(child.path, isFolder, bytes, category, classification);
            // Set after the item is built, so this value holds whatever makeJunkItem chose.
            item.isDefaultSelected = false;
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace brivane
