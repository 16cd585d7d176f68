/*
 * Collects the property lists in the given folders, tries to parse each one, and turns those that
 * still fail on a second reading into junk findings. scan filters folder entries into a candidate
 * list, passes the whole list to judgeFiles, and matches the verdicts back to the candidates by
 * index. For each file, readWholeFile fetches the bytes and judgeContents tries the readers on
 * them. A broken verdict stands only if both readings agree and the file's state before the first
 * equals its state after the second.
 */
#include "junk/scan/broken_prefs_scan_task.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include "junk/scan/junk_scan_support.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/unique_fd.h"
#include "platform/fs/directory_listing.h"
#include "platform/fs/file_times.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "scan/file_size.h"
#include "scan/scan_predicates.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

// What identifies one state of a file: a rewrite changes at least one of these.
struct FileState {
    bool exists = false;
    off_t size = 0;
    timespec modified{};
    // The status-change time moves on even when a writer sets the modification time back, so such
    // a rewrite still shows.
    timespec changed{};
    // A new file renamed over the old one can match it in size and modification time, but it has
    // another inode.
    ino_t inode = 0;
    dev_t device = 0;

    bool operator==(const FileState& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == other.exists && size == other.size && same(modified, other.modified) &&
               same(changed, other.changed) && inode == other.inode && device == other.device;
    }
};

// A failed stat gives the default state with `exists` false. Two failures therefore compare equal,
// while a file that vanished or appeared in between compares unequal.
FileState fileState(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {true,
            status.st_size,
            platform::modificationTimespecOf(status),
            platform::statusChangeTimespecOf(status),
            status.st_ino,
            status.st_dev};
}

platform::WallTime wallTime(const timespec& moment) {
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
        std::chrono::seconds(moment.tv_sec) + std::chrono::nanoseconds(moment.tv_nsec)));
}

// Only a regular file is read: opening a named pipe or a device could block the scan.
// `noDescriptor` says the open failed for want of a descriptor: the file is as yet unknown.
std::optional<std::string> readWholeFile(const std::string& path, bool& noDescriptor) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // errno must be read before another call can overwrite it. EMFILE is the limit of this process
    // and ENFILE that of the whole system; neither says anything about the file itself.
    noDescriptor = !fd.valid() && (errno == EMFILE || errno == ENFILE);
    struct stat status {};
    // The type is taken from the open descriptor, not from the path, so it belongs to the very
    // file that is read below even if the path is replaced meanwhile.
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        // Zero bytes mean the end of the file, so an empty file returns an empty string and not
        // nullopt.
        if (count == 0)
            return contents;
        if (count < 0) {
            // A read interrupted by a signal is repeated. Any other error drops the bytes gathered
            // so far, because half a property list would be judged corrupt instead of unreadable.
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

// Empty input counts as unreadable, not corrupt, which later gives it low confidence and no
// preselection. Otherwise the first reader that succeeds settles the verdict, and corrupt means
// that all three failed.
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

// The one-element list yields exactly one verdict, so front() is valid. A broken-looking file can
// make this call wait for the delay.
BrokenPrefsScanTask::Verdict BrokenPrefsScanTask::judgeFile(const std::string& path) const {
    return judgeFiles({path}).front();
}

std::vector<BrokenPrefsScanTask::Verdict> BrokenPrefsScanTask::judgeFiles(
    const std::vector<std::string>& paths) const {
    const auto readAndJudge = [](const std::string& path) {
        bool noDescriptor = false;
        const auto bytes = readWholeFile(path, noDescriptor);
        if (noDescriptor) {
            recordWalkEnd(platform::FolderTreeWalkEnd::outOfDescriptors);
            return Verdict::notJudged;
        }
        return bytes ? judgeContents(*bytes) : Verdict::unreadable;
    };
    struct Suspect {
        std::size_t index;
        FileState before;
    };
    std::vector<Verdict> verdicts(paths.size(), Verdict::valid);
    std::vector<Suspect> suspects;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        throwIfScanCancelled();
        // The state is taken before the first reading and compared with one taken after the
        // second, so a change during either reading, or between them, shows.
        const FileState before = fileState(paths[i]);
        verdicts[i] = readAndJudge(paths[i]);
        // A file that was not judged is no suspect: it keeps that verdict and gets no second
        // reading.
        if (verdicts[i] == Verdict::corrupt || verdicts[i] == Verdict::unreadable)
            suspects.push_back({i, before});
    }
    if (suspects.empty())
        return verdicts;

    // One wait for all of them, until the most recently changed has stood still for the
    // delay: a file untouched for longer needs no wait before its second reading. A
    // change time ahead of the clock waits the whole delay.
    const platform::WallTime now = platform::wallNow();
    std::chrono::nanoseconds wait{0};
    for (const Suspect& suspect : suspects) {
        // A file whose state could not be read has no change time and counts as changed just now,
        // which asks for the whole delay.
        const platform::WallTime quietFrom =
            suspect.before.exists ? wallTime(suspect.before.changed) : now;
        // With a delay of 250 ms, a file changed 100 ms ago needs 150 ms more, and one changed 400
        // ms ago gives -150 ms, which leaves the maximum as it was. A change time 10 s ahead gives
        // 10250 ms, cut to 250 below.
        wait = std::max<std::chrono::nanoseconds>(wait, quietFrom + rereadDelay_ - now);
    }
    // Rounding up keeps the pause from ending a fraction of a millisecond before the file has
    // stood still long enough.
    const auto pause = std::min(std::chrono::ceil<std::chrono::milliseconds>(wait), rereadDelay_);
    if (pause.count() > 0) {
        if (pauseBeforeReread)
            pauseBeforeReread(pause);
        else
            std::this_thread::sleep_for(pause);
    }

    for (const Suspect& suspect : suspects) {
        throwIfScanCancelled();
        const std::string& path = paths[suspect.index];
        const Verdict second = readAndJudge(path);
        const FileState after = fileState(path);
        if (second == Verdict::notJudged)
            verdicts[suspect.index] = Verdict::notJudged;
        else if (second != verdicts[suspect.index] || !(suspect.before == after))
            verdicts[suspect.index] = Verdict::valid;
    }
    return verdicts;
}

std::vector<ScanItem> BrokenPrefsScanTask::scan(const ScanProgress& progress) {
    const auto& knowledgeBase = *KnowledgeBasePredicate::defaultInstance();
    const std::string category = name();
    std::vector<std::string> candidates;
    for (const std::string& scanPath : scanPaths) {
        throwIfScanCancelled();
        for (const auto& entry : listFolderEntries(scanPath)) {
            throwIfScanCancelled();
            const platform::FileURL url(entry.path);
            if (url.pathExtension() != "plist")
                continue;
            // The whitelist holds names without the extension: "com.example.app" exempts
            // com.example.app.plist.
            if (whitelist.contains(url.deletingPathExtension().lastPathComponent()))
                continue;
            if (knowledgeBase.evaluate(url) == PredicateResult::reject)
                continue;
            if (progress)
                progress(entry.path);
            candidates.push_back(entry.path);
        }
    }
    // Judging all candidates in one call means one shared pause for the scan instead of one for
    // each broken-looking file.
    const std::vector<Verdict> verdicts = judgeFiles(candidates);
    std::vector<ScanItem> items;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (verdicts[i] == Verdict::valid || verdicts[i] == Verdict::notJudged)
            continue;
        const std::string& path = candidates[i];
        const bool corrupt = verdicts[i] == Verdict::corrupt;
        const RemovalClassification classification =
            corrupt
                ? regenerableJunkClassification(RemovalReason::brokenPreferencesCorrupt)
                : RemovalClassification{RemovalContentClass::unknown, Recoverability::notApplicable,
                                        RemovalReason::brokenPreferencesUnreadable,
                                        ClassificationConfidence::low};
        ScanItem item = makeJunkItem(path, false, allocatedFileSize(platform::FileURL(path)),
                                     category, classification);
        // An unreadable file is not preselected whatever its path, since its contents may be
        // intact and only reading it failed.
        item.isDefaultSelected = corrupt && isDefaultSelectablePath(path);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace brivane
