#include "junk/removal/log_folder_parts.h"

#include "junk/model/log_age_rule.h"
#include "platform/core/clock.h"
#include "platform/core/file_url.h"
#include "platform/dispatch/concurrent_perform.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_times.h"
#include "scan/file_size.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

constexpr std::size_t kParallelEntryCount = 32;

CountedLogFolder countEntry(const platform::StatusedListingEntry& entry,
                            const KnowledgeBasePredicate& protection, const LogFolderRules& rules) {
    if (rules.checkCancelled)
        rules.checkCancelled();
    CountedLogFolder counted;
    // A recent file or a link is kept whatever it is, so only folders and counted files
    // pay for the protection check.
    if (entry.name.front() == '.' || !entry.status) {
        counted.whole = false;
        return counted;
    }
    const struct stat& status = *entry.status;
    const bool isFolder = S_ISDIR(status.st_mode);
    if ((!isFolder && !(S_ISREG(status.st_mode) && rules.counts(entry.path, status))) ||
        protection.evaluate(platform::FileURL(entry.path)) == PredicateResult::reject) {
        counted.whole = false;  // a recent file, a link, something else kept, or protected
        return counted;
    }
    const auto selected = [&](const std::string& path) {
        return rules.isDefaultSelected && rules.isDefaultSelected(path);
    };
    if (isFolder) {
        CountedLogFolder inner = countLogFolder(entry.path, protection, rules);
        if (inner.whole && inner.bytes > 0)
            inner.parts = {{entry.path, true, inner.bytes, selected(entry.path)}};
        return inner;
    }
    counted.bytes = allocatedFileSize(status);
    if (counted.bytes > 0)
        counted.parts.push_back({entry.path, false, counted.bytes, selected(entry.path)});
    return counted;
}

}  // namespace

CountedLogFolder countLogFolder(const std::string& folder, const KnowledgeBasePredicate& protection,
                                const LogFolderRules& rules) {
    CountedLogFolder counted;
    // Each entry's status is read beside its folder's listing, relative to the open folder.
    int error = 0;
    const auto entries = platform::listDirectoryWithStatuses(folder, false, &error);
    if (!entries) {
        // Within a scan, a folder that is there and could not be listed is told of, so a
        // scan short of descriptors does not read as whole.
        recordUnlistedFolder(folder, error);
        counted.whole = false;
        return counted;
    }
    // Judging an entry costs more than reading it, so large folders are judged on
    // several threads, each with the caller's token; the results are merged in order.
    std::vector<CountedLogFolder> inner(entries->size());
    if (entries->size() >= kParallelEntryCount) {
        const auto token = ScanCancellationToken::current();
        const auto read = ScanReadRecord::current();
        platform::concurrentPerform(entries->size(), [&](std::size_t index) {
            const ScopedScanCancellationToken installed(token);
            const ScopedScanReadRecord recording(read);
            inner[index] = countEntry((*entries)[index], protection, rules);
        });
    } else {
        for (std::size_t index = 0; index < entries->size(); ++index)
            inner[index] = countEntry((*entries)[index], protection, rules);
    }
    for (CountedLogFolder& entry : inner) {
        counted.bytes = addSaturating(counted.bytes, entry.bytes);
        counted.whole = counted.whole && entry.whole;
        for (CountedLogPart& part : entry.parts)
            counted.parts.push_back(std::move(part));
    }
    return counted;
}

LogFolderRules removalLogFolderRules() {
    LogFolderRules rules;
    // The time from the status read beside the listing, as the scan reads it: a second
    // read by path may fail (a path too long to name whole, a file replaced meanwhile) and
    // must not make a recent file count.
    rules.counts = [](const std::string& path, const struct stat& status) {
        return logFileCountsByAge(path, platform::fileTimesOf(status).modification,
                                  platform::wallNow());
    };
    return rules;
}

}  // namespace brivane
