#include "junk/scan/log_scan_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_times.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

constexpr std::size_t kParallelEntryCount = 32;

struct LogPart {
    std::string path;
    bool isDirectory = false;
    std::int64_t size = 0;
    bool isDefaultSelected = false;  // judged where the part is found, in parallel
};

// One folder's old bytes, and whether removing the folder whole would free exactly
// them. When it would not, `parts` lists what can be removed instead.
struct FolderTally {
    std::int64_t bytes = 0;
    bool whole = true;
    std::vector<LogPart> parts;
};

platform::WallTime modificationTime(const struct stat& status) {
    return platform::fileTimesOf(status).modification;
}

bool isOldFile(const std::string& path, const struct stat& status) {
    return LogScanTask::countsByAge(path, modificationTime(status), platform::wallNow());
}

FolderTally tallyFolder(const std::string& folder, const KnowledgeBasePredicate& knowledgeBase);

// What one entry of a folder adds: its old bytes, whether it goes with the folder when
// that is removed whole, and what can be removed on its own otherwise.
FolderTally tallyEntry(const platform::DirectoryListingEntry& entry,
                       const KnowledgeBasePredicate& knowledgeBase) {
    throwIfScanCancelled();
    FolderTally tally;
    struct stat status {};
    // Hidden and protected entries are never counted, so a folder holding one is not
    // removed whole. A recent file or a link is kept whatever it is, so only folders and
    // old files pay for the protection check.
    if (entry.name.front() == '.' || ::lstat(entry.path.c_str(), &status) != 0) {
        tally.whole = false;
        return tally;
    }
    const bool isFolder = S_ISDIR(status.st_mode);
    if ((!isFolder && !(S_ISREG(status.st_mode) && isOldFile(entry.path, status))) ||
        knowledgeBase.evaluate(platform::FileURL(entry.path)) == PredicateResult::reject) {
        tally.whole = false;  // a recent file, a link, something else kept, or protected
        return tally;
    }
    if (isFolder) {
        FolderTally inner = tallyFolder(entry.path, knowledgeBase);
        if (inner.whole && inner.bytes > 0)
            inner.parts = {{entry.path, true, inner.bytes, isDefaultSelectablePath(entry.path)}};
        return inner;
    }
    tally.bytes = allocatedFileSize(status);
    if (tally.bytes > 0)
        tally.parts.push_back(
            {entry.path, false, tally.bytes, isDefaultSelectablePath(entry.path)});
    return tally;
}

FolderTally tallyFolder(const std::string& folder, const KnowledgeBasePredicate& knowledgeBase) {
    FolderTally tally;
    const auto entries = platform::listDirectory(folder, false);
    if (!entries) {
        tally.whole = false;
        return tally;
    }
    // Judging an entry costs more than reading it, so large folders are judged on
    // several threads, each with the scan's token; the results are merged in order.
    std::vector<FolderTally> tallies(entries->size());
    if (entries->size() >= kParallelEntryCount) {
        const auto token = ScanCancellationToken::current();
        platform::concurrentPerform(entries->size(), [&](std::size_t index) {
            const ScopedScanCancellationToken installed(token);
            tallies[index] = tallyEntry((*entries)[index], knowledgeBase);
        });
    } else {
        for (std::size_t index = 0; index < entries->size(); ++index)
            tallies[index] = tallyEntry((*entries)[index], knowledgeBase);
    }
    for (FolderTally& inner : tallies) {
        tally.bytes = addSaturating(tally.bytes, inner.bytes);
        tally.whole = tally.whole && inner.whole;
        for (LogPart& part : inner.parts)
            tally.parts.push_back(std::move(part));
    }
    return tally;
}

bool isSystemLogPath(const std::string& path) {
    const auto relative = systemRootRelativePath(path);
    return relative && relative->starts_with("/Library");
}

}  // namespace

LogScanTask::LogScanTask(const KnowledgeBase& knowledgeBase) : knowledgeBase_(knowledgeBase) {}

std::string LogScanTask::name() const {
    return platform::L("junk.scan_task.log_files.name", "Log Files");
}

bool LogScanTask::countsByAge(std::string_view path, platform::WallTime modified,
                              platform::WallTime now) {
    const auto age = now - modified;
    if (path.find("DiagnosticReports") != std::string_view::npos ||
        path.find("CrashReporter") != std::string_view::npos) {
        return age >= kCrashReportMinimumAge;
    }
    const std::string extension = platform::lowercased(platform::FileURL(path).pathExtension());
    if (extension == "log" || extension == "txt")
        return age >= kLogFileMinimumAge;
    return true;
}

std::vector<std::string> LogScanTask::roots() const {
    std::set<std::string> unique;
    const auto add = [&](const std::string& path) {
        unique.insert(platform::standardizePath(platform::expandingTilde(path)));
    };
    for (const std::string& path : knowledgeBase_.userLogPaths)
        add(path);
    for (const std::string& path : knowledgeBase_.systemLogPaths)
        add(path);
    add("~/Library/Logs");
    add(platform::systemPath("/Library/Logs"));
    // The set is sorted, so a folder comes before everything inside it.
    std::vector<std::string> outermost;
    for (const std::string& path : unique) {
        if (outermost.empty() || !platform::isPathAtOrBelow(path, outermost.back()))
            outermost.push_back(path);
    }
    return outermost;
}

std::vector<ScanItem> LogScanTask::scan(const ScanProgress&) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string userCategory =
        platform::L("junk.scan_task.log_files.category.user", "User Log Files");
    const std::string systemCategory =
        platform::L("junk.scan_task.log_files.category.system", "System Log Files");
    std::vector<ScanItem> items;
    const auto addFinding = [&](const std::string& path, bool isDirectory, std::int64_t size,
                                const std::string& category, bool isDefaultSelected) {
        ScanItem item = makeJunkItem(path, isDirectory, size, category,
                                     regenerableJunkClassification(RemovalReason::logs));
        item.isDefaultSelected = isDefaultSelected;
        items.push_back(std::move(item));
    };
    for (const std::string& root : roots()) {
        throwIfScanCancelled();
        for (const auto& child : listFolderEntries(root)) {
            throwIfScanCancelled();
            if (knowledgeBase.evaluate(platform::FileURL(child.path)) == PredicateResult::reject)
                continue;
            struct stat status {};
            if (::lstat(child.path.c_str(), &status) != 0)
                continue;
            const std::string& category =
                isSystemLogPath(child.path) ? systemCategory : userCategory;
            // A link to a folder is not walked: removing the link frees nothing.
            if (S_ISDIR(status.st_mode)) {
                FolderTally tally = tallyFolder(child.path, knowledgeBase);
                if (tally.whole) {
                    if (tally.bytes > 0)
                        addFinding(child.path, true, tally.bytes, category,
                                   isDefaultSelectablePath(child.path));
                    continue;
                }
                for (const LogPart& part : tally.parts)
                    addFinding(part.path, part.isDirectory, part.size, category,
                               part.isDefaultSelected);
                continue;
            }
            if (!isOldFile(child.path, status))
                continue;
            const std::int64_t size = allocatedFileSize(status);
            if (size > 0)
                addFinding(child.path, false, size, category, isDefaultSelectablePath(child.path));
        }
    }
    return items;
}

}  // namespace brivane
