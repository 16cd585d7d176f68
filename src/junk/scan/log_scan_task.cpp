#include "junk/scan/log_scan_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/fs/directory_listing.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "scan/file_size.h"
#include "scan/scan_exclusions.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

struct LogPart {
    std::string path;
    bool isDirectory = false;
    std::int64_t size = 0;
};

// One folder's old bytes, and whether removing the folder whole would free exactly
// them. When it would not, `parts` lists what can be removed instead.
struct FolderTally {
    std::int64_t bytes = 0;
    bool whole = true;
    std::vector<LogPart> parts;
};

platform::WallTime modificationTime(const struct stat& status) {
    using namespace std::chrono;
    return platform::WallTime(duration_cast<platform::WallTime::duration>(
        seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
}

bool isOldFile(const std::string& path, const struct stat& status) {
    return LogScanTask::countsByAge(path, modificationTime(status), platform::wallNow());
}

FolderTally tallyFolder(const std::string& folder, const KnowledgeBasePredicate& knowledgeBase) {
    FolderTally tally;
    const auto entries = platform::listDirectory(folder, false);
    if (!entries) {
        tally.whole = false;
        return tally;
    }
    for (const auto& entry : *entries) {
        throwIfScanCancelled();
        struct stat status {};
        // Hidden and protected entries are never counted, so a folder holding one is
        // not removed whole.
        if (entry.name.front() == '.' ||
            knowledgeBase.evaluate(platform::FileURL(entry.path)) == PredicateResult::reject ||
            ::lstat(entry.path.c_str(), &status) != 0) {
            tally.whole = false;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            FolderTally inner = tallyFolder(entry.path, knowledgeBase);
            tally.bytes = addSaturating(tally.bytes, inner.bytes);
            if (inner.whole) {
                if (inner.bytes > 0)
                    tally.parts.push_back({entry.path, true, inner.bytes});
            } else {
                tally.whole = false;
                for (LogPart& part : inner.parts)
                    tally.parts.push_back(std::move(part));
            }
        } else if (S_ISREG(status.st_mode) && isOldFile(entry.path, status)) {
            const std::int64_t size = allocatedFileSize(status);
            tally.bytes = addSaturating(tally.bytes, size);
            if (size > 0)
                tally.parts.push_back({entry.path, false, size});
        } else {
            tally.whole = false;  // a recent file, a link or something else kept
        }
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
                                const std::string& category) {
        ScanItem item = makeJunkItem(path, isDirectory, size, category,
                                     regenerableJunkClassification(RemovalReason::logs));
        item.isDefaultSelected = isDefaultSelectablePath(path);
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
                        addFinding(child.path, true, tally.bytes, category);
                    continue;
                }
                for (const LogPart& part : tally.parts)
                    addFinding(part.path, part.isDirectory, part.size, category);
                continue;
            }
            if (!isOldFile(child.path, status))
                continue;
            const std::int64_t size = allocatedFileSize(status);
            if (size > 0)
                addFinding(child.path, false, size, category);
        }
    }
    return items;
}

}  // namespace brivane
