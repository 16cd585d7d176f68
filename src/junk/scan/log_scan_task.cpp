/*
 * Collects old log files from the log folders and turns them into junk items. Each direct child of
 * each root passes the exclusion checks first. A plain file is then judged by its own age, while a
 * real folder goes to countLogFolder with the same age rule, which gives either one finding or
 * several parts. Findings wait as plain parts until the walk is over, and only then become items.
 * Cancellation leaves the scan by exception, so no partial list is returned.
 */
#include "junk/scan/log_scan_task.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "junk/model/log_age_rule.h"
#include "junk/removal/log_folder_parts.h"
#include "junk/scan/junk_scan_support.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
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

platform::WallTime modificationTime(const struct stat& status) {
    return platform::fileTimesOf(status).modification;
}

bool isOldFile(const std::string& path, const struct stat& status) {
    return LogScanTask::countsByAge(path, modificationTime(status), platform::wallNow());
}

// The age rule with the scan's own reading of the file's time.
LogFolderRules scanRules() {
    LogFolderRules rules;
    rules.counts = isOldFile;
    rules.isDefaultSelected = [](const std::string& path) { return isDefaultSelectablePath(path); };
    // The folder count does its own walk, so it is handed the cancellation check; the checks in
    // scan() run only between top-level entries.
    rules.checkCancelled = throwIfScanCancelled;
    return rules;
}

bool isSystemLogPath(const std::string& path) {
    // A path without a form relative to the system root counts as a user log. With "/" as the
    // root, "/Library/Logs/a.log" begins with "/Library" and is a system log, while
    // "/Users/me/Library/Logs/a.log" begins with "/Users" and is not.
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
    return logFileCountsByAge(path, modified, now);
}

std::vector<std::string> LogScanTask::roots() const {
    std::set<std::string> unique;
    const auto add = [&](const std::string& path) {
        // The tilde is expanded and the path standardised before the insert, so that two spellings
        // of one folder meet as a single entry in the set.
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
    // This is the shared default predicate, not something made from knowledgeBase_. Constructing
    // the task over another knowledge base changes which folders are walked, but not which entries
    // are rejected here.
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string userCategory =
        platform::L("junk.scan_task.log_files.category.user", "User Log Files");
    const std::string systemCategory =
        platform::L("junk.scan_task.log_files.category.system", "System Log Files");
    const LogFolderRules rules = scanRules();
    // Gathered as parts first and made items once their number is known: a list of items
    // grown one at a time would move every item it holds at each growth.
    std::vector<std::pair<const std::string*, CountedLogPart>> found;
    // Only the address of the category is stored, so callers must pass userCategory or
    // systemCategory, which live until scan() returns. A temporary string would leave a dangling
    // pointer for the last loop.
    const auto addFinding = [&](std::string path, bool isDirectory, std::int64_t size,
                                const std::string& category, bool isDefaultSelected) {
        found.push_back({&category, {std::move(path), isDirectory, size, isDefaultSelected}});
    };
    for (const std::string& root : roots()) {
        throwIfScanCancelled();
        for (const auto& child : listFolderEntries(root)) {
            throwIfScanCancelled();
            if (knowledgeBase.evaluate(platform::FileURL(child.path)) == PredicateResult::reject)
                continue;
            // The application's own records (the junk removal journal and its companions)
            // are never junk, whichever root lists them.
            if (isOutOfJunkScope(child.path))
                continue;
            struct stat status {};
            // lstat describes a link itself and not its target, so a link fails the S_ISDIR test
            // below and is judged by its own time and size. An entry that has vanished since the
            // listing is passed over.
            if (::lstat(child.path.c_str(), &status) != 0)
                continue;
            const std::string& category =
                isSystemLogPath(child.path) ? systemCategory : userCategory;
            // A link to a folder is not walked: removing the link frees nothing.
            if (S_ISDIR(status.st_mode)) {
                CountedLogFolder counted = countLogFolder(child.path, knowledgeBase, rules);
                // A whole folder ends here even when it holds no bytes: it then gives no finding,
                // and its parts are not looked at.
                if (counted.whole) {
                    if (counted.bytes > 0)
                        addFinding(child.path, true, counted.bytes, category,
                                   isDefaultSelectablePath(child.path));
                    continue;
                }
                for (CountedLogPart& part : counted.parts)
                    addFinding(std::move(part.path), part.isDirectory, part.bytes, category,
                               part.isDefaultSelected);
                continue;
            }
            if (!isOldFile(child.path, status))
                continue;
            const std::int64_t size = allocatedFileSize(status);
            // A file that occupies no space gives no finding, since removing it would free
            // nothing.
            if (size > 0)
                addFinding(child.path, false, size, category, isDefaultSelectablePath(child.path));
        }
    }
    std::vector<ScanItem> items;
    items.reserve(found.size());
    for (auto& [category, part] : found) {
        items.push_back(makeJunkItem(part.path, part.isDirectory, part.bytes, *category,
                                     regenerableJunkClassification(RemovalReason::logs)));
        // The selection settled during the walk replaces whatever makeJunkItem chose, so that
        // parts of a folder keep the answer countLogFolder gave them.
        items.back().isDefaultSelected = part.isDefaultSelected;
    }
    return items;
}

}  // namespace brivane
