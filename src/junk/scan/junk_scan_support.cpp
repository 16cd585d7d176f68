/*
 * Gives the junk scan tasks their common steps: turning patterns into paths, measuring what lies
 * there and filling in findings. A task would typically expand a pattern or list a folder, pass
 * the paths to a measuring function and build items from the sizes. Measuring relies on state tied
 * to the calling thread (cancellation token, measurement memo, read record), so code that moves
 * work to other threads has to install that state there first. Cancellation leaves these functions
 * as a CancellationError, never as a short size.
 */
#include "junk/scan/junk_scan_support.h"

#include <sys/stat.h>

#include <typeinfo>

#include "platform/core/locations.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/glob.h"
#include "platform/text/localization.h"
#include "scan/cancellation_error.h"
#include "scan/file_size.h"
#include "scan/folder_measurement_memo.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"
#include "scan/user_content_landmines.h"

namespace brivane {

std::string systemJunkGroupName() {
    return platform::L("junk.cleanup.category.system_junk.title", "System Junk");
}

bool isDefaultSelectablePath(std::string_view path) {
    return !isExcludedFromScan(path) && !UserContentLandmines::isLandmine(path);
}

std::optional<std::string> darwinUserCacheFolder(std::string_view temporaryFolder) {
    std::string_view base = temporaryFolder;
    // Both forms end up with the slash kept: "/x/T/" loses two characters and "/x/T" loses one,
    // each leaving "/x/", so adding "C" gives "/x/C".
    if (base.ends_with("/T/")) {
        base.remove_suffix(2);
    } else if (base.ends_with("/T")) {
        base.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    return std::string(base) + "C";
}

std::optional<std::string> darwinUserCacheFolder() {
    return darwinUserCacheFolder(platform::temporaryDirectory());
}

void throwIfScanCancelled() {
    if (isCurrentScanCancelled())
        throw CancellationError();
}

std::vector<std::string> expandGlobPattern(std::string_view pattern) {
    std::string expanded;
    if (pattern == "~" || pattern.starts_with("~/")) {
        // Only the home folder is escaped here, so a wildcard character in its name is matched
        // literally while those in the rest of the pattern keep their meaning.
        expanded = platform::escapeGlobPattern(platform::homeDirectory());
        expanded += pattern.substr(1);
    } else {
        expanded = pattern;
    }
    if (platform::hasGlobWildcards(expanded)) {
        return platform::expandGlob(expanded);
    }
    // The text is still in escaped form even without wildcards, so the escapes must go before it
    // can name a real path.
    std::string literal = platform::unescapeGlobPattern(expanded);
    struct stat status {};
    // A NUL inside the string would end c_str() early, and stat would then answer for a shorter,
    // different path.
    if (literal.empty() || literal.find('\0') != std::string::npos ||
        ::stat(literal.c_str(), &status) != 0) {
        return {};
    }
    return {std::move(literal)};
}

std::int64_t measureJunkFolder(FilesystemAdapter& adapter, const std::string& path,
                               const ScanProgress& progress, ScanOptions options) {
    if (progress)
        progress(path);
    const std::int64_t bytes = adapter.measureSize(path, options, std::nullopt, progress).bytes;
    throwIfScanCancelled();
    return bytes;
}

std::vector<std::int64_t> measureJunkFolders(FilesystemAdapter& adapter,
                                             const std::vector<std::string>& paths,
                                             const ScanProgress& progress, ScanOptions options) {
    // Sized up front so that each parallel call writes only its own slot, which needs no lock and
    // keeps the sizes in the order of `paths`.
    std::vector<std::int64_t> sizes(paths.size(), 0);
    // Fetched on the calling thread, because the workers do not share its current token and memo;
    // each worker installs them for itself below.
    const auto token = ScanCancellationToken::current();
    const auto memo = FolderMeasurementMemo::current();
    // Each walk tells a record of its own, so one that ran short beside the others can be
    // walked again before the task's record hears of it.
    std::vector<std::shared_ptr<ScanReadRecord>> reads(paths.size());
    platform::concurrentPerform(paths.size(), [&](std::size_t index) {
        const ScopedScanCancellationToken installed(token);
        const ScopedFolderMeasurementMemo sharing(memo);
        reads[index] = std::make_shared<ScanReadRecord>();
        const ScopedScanReadRecord recording(reads[index]);
        sizes[index] = measureJunkFolder(adapter, paths[index], progress, options);
    });
    const auto taskRead = ScanReadRecord::current();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        // If the second of three folders ran short, records 0 and 2 are added to the task's
        // record, record 1 is dropped and sizes[1] is overwritten. The repeat runs on this thread,
        // so its reads go to the task's own record.
        if (reads[index]->result().shortOfDescriptors()) {
            // The walks beside it have let go of their descriptors: one at a time now.
            sizes[index] = measureJunkFolder(adapter, paths[index], progress, options);
        } else if (taskRead) {
            taskRead->add(*reads[index]);
        }
    }
    return sizes;
}

std::int64_t measureJunkEntry(FilesystemAdapter& adapter, const std::string& path,
                              const ScanProgress& progress, bool& isFolder, ScanOptions options) {
    // Set before measuring, so the caller has the answer even when a cancelled measurement throws.
    isFolder = directoryExists(path);
    if (isFolder)
        return measureJunkFolder(adapter, path, progress, options);
    if (progress)
        progress(path);
    return allocatedFileSize(platform::FileURL(path));
}

std::vector<platform::DirectoryListingEntry> listFolderEntries(std::string_view folder,
                                                               bool skipHidden) {
    const std::string path = platform::expandingTilde(folder);
    if (!directoryExists(path))
        return {};
    return listFolderForScan(path, skipHidden)
        .value_or(std::vector<platform::DirectoryListingEntry>{});
}

std::string literalPatternPrefix(std::string_view folder) {
    // The tilde stays outside the escaping because expandGlobPattern recognises it only as the
    // first character.
    if (folder == "~" || folder.starts_with("~/"))
        return "~" + platform::escapeGlobPattern(folder.substr(1));
    return platform::escapeGlobPattern(folder);
}

std::vector<ScanItem> applyPredicatesSkippingKnowledgeBase(std::vector<ScanItem> items,
                                                           const ScanPredicates& predicates) {
    ScanPredicates kept;
    for (const auto& predicate : predicates) {
        // Null entries are dropped too. The typeid test matches the exact type, so a class derived
        // from KnowledgeBasePredicate would stay in the pass.
        if (predicate && typeid(*predicate) != typeid(KnowledgeBasePredicate))
            kept.push_back(predicate);
    }
    return applyScanPredicates(std::move(items), kept, true);
}

RemovalClassification regenerableJunkClassification(RemovalReason reason) {
    return {RemovalContentClass::regenerableJunk, Recoverability::systemRegenerates, reason,
            ClassificationConfidence::high};
}

ScanItem makeJunkItem(const std::string& path, bool isDirectory, std::int64_t size,
                      std::string category, RemovalClassification classification) {
    ScanItem item;
    item.url = platform::FileURL(path, isDirectory);
    item.size = size;
    item.group = systemJunkGroupName();
    item.category = std::move(category);
    item.predicateResult = PredicateResult::accept;
    item.requiresPrivilegedRemoval = false;
    item.classification = classification;
    return item;
}

}  // namespace brivane
