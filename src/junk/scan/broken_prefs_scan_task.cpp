#include "junk/scan/broken_prefs_scan_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/locations.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/directory_listing.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"

namespace brivane {

namespace {

// What identifies one state of a file: a rewrite changes at least one of these.
struct FileState {
    bool exists = false;
    off_t size = 0;
    timespec modified{};
    ino_t inode = 0;

    bool operator==(const FileState& other) const {
        return exists == other.exists && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && inode == other.inode;
    }
};

FileState fileState(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {true, status.st_size, status.st_mtim, status.st_ino};
}

// Only a regular file is read: opening a named pipe or a device could block the scan.
std::optional<std::string> readWholeFile(const std::string& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count == 0)
            return contents;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

bool parsesAsCollection(const std::string& bytes,
                        platform::PlistValue (*reader)(std::string_view,
                                                       const platform::PlistLimits&)) {
    try {
        const platform::PlistValue root = reader(bytes, {});
        return root.isDictionary() || root.isArray();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

BrokenPrefsScanTask::BrokenPrefsScanTask(std::vector<std::string> scanPaths,
                                         std::set<std::string> whitelist,
                                         std::chrono::milliseconds rereadDelay)
    : scanPaths(std::move(scanPaths)), whitelist(std::move(whitelist)), rereadDelay_(rereadDelay) {}

std::string BrokenPrefsScanTask::name() const {
    return platform::L("junk.scan_task.broken_preferences.name", "Broken Preferences");
}

BrokenPrefsScanTask::Verdict BrokenPrefsScanTask::judgeContents(const std::string& bytes) {
    if (bytes.empty())
        return Verdict::unreadable;
    // Each reader is tried, whatever the bytes look like: one that fails on a format it
    // does not know must not make a good file look broken.
    for (auto* reader : {&platform::parseBinaryPropertyList, &platform::parseXmlPropertyList,
                         &platform::parseOpenStepPropertyList}) {
        if (parsesAsCollection(bytes, reader))
            return Verdict::valid;
    }
    return Verdict::corrupt;
}

BrokenPrefsScanTask::Verdict BrokenPrefsScanTask::judgeFile(const std::string& path) const {
    const auto readAndJudge = [&] {
        const auto bytes = readWholeFile(path);
        return bytes ? judgeContents(*bytes) : Verdict::unreadable;
    };
    const FileState before = fileState(path);
    const Verdict first = readAndJudge();
    if (first == Verdict::valid)
        return first;
    if (rereadDelay_.count() > 0) {
        if (pauseBeforeReread)
            pauseBeforeReread(rereadDelay_);
        else
            std::this_thread::sleep_for(rereadDelay_);
    }
    const Verdict second = readAndJudge();
    const FileState after = fileState(path);
    if (second != first || !(before == after))
        return Verdict::valid;
    return second;
}

std::vector<ScanItem> BrokenPrefsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string category = name();
    std::vector<ScanItem> items;
    for (const std::string& scanPath : scanPaths) {
        throwIfScanCancelled();
        for (const auto& entry : listFolderEntries(scanPath)) {
            throwIfScanCancelled();
            const platform::FileURL url(entry.path);
            if (url.pathExtension() != "plist")
                continue;
            if (whitelist.contains(url.deletingPathExtension().lastPathComponent()))
                continue;
            if (knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            if (progress)
                progress(entry.path);
            const Verdict verdict = judgeFile(entry.path);
            if (verdict == Verdict::valid)
                continue;
            const bool corrupt = verdict == Verdict::corrupt;
            const RemovalClassification classification =
                corrupt ? regenerableJunkClassification(RemovalReason::brokenPreferencesCorrupt)
                        : RemovalClassification{RemovalContentClass::unknown,
                                                Recoverability::notApplicable,
                                                RemovalReason::brokenPreferencesUnreadable,
                                                ClassificationConfidence::low};
            ScanItem item =
                makeJunkItem(entry.path, false, allocatedFileSize(url), category, classification);
            item.isDefaultSelected = corrupt && isDefaultSelectablePath(entry.path);
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace brivane
