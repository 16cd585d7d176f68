/*
 * Measures the size of a folder tree or lists its regular files, with both jobs built on one
 * physical walk that takes a callback for counted files and another for folders to fold. A
 * measurement asks the size cache first, then the scan's memo, and walks only when neither knows
 * the folder; the results flow back into both, but only from a walk that read everything. The
 * running total is shared by reference between the file callback, the fold callback and the
 * subtree bookkeeping, so the order in which they touch it matters. A path that the walk cannot
 * take at all sends either job to a slower walk from file_size.h. Failures become zeros, partial
 * results or trace lines rather than errors.
 */
#include "scan/filesystem_adapter.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/core/errno_text.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/fs/folder_tree_walk.h"
#include "platform/process/process_runner.h"
#include "scan/file_size.h"
#include "scan/folder_measurement_memo.h"
#include "scan/path_size_cache.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"

namespace brivane {

namespace {

// The cancellation and deadline checks cost a lock and a clock read, so the walks make
// them only once every this many entries.
constexpr std::int64_t kCheckInterval = 256;
// Progress is reported when the file count is a multiple of this, so a walk over 250 files reports
// at 100 and 200, and one over 99 files reports nothing.
constexpr std::int64_t kProgressInterval = 100;
constexpr std::int64_t kKibibyte = 1024;
constexpr std::chrono::milliseconds kDuTerminationGrace{1000};

// The leading dot is part of each entry, so "Tool.app" matches and "myapp" does not.
constexpr std::array<std::string_view, 10> kPackageExtensions = {
    ".app", ".bundle", ".framework",     ".kext",         ".plugin",
    ".pkg", ".dSYM",   ".photoslibrary", ".musiclibrary", ".tvlibrary",
};

// Spelling and letter case must be exact here, unlike the package extensions: "Pods" folds and
// "pods" does not. The array's size is written out, so it must change with the list.
constexpr std::array<std::string_view, 67> kFoldableFolderNames = {
    ".git",
    ".svn",
    ".hg",
    "node_modules",
    ".npm",
    "_npx",
    "_cacache",
    "_logs",
    "_locks",
    "_quick",
    "_libvips",
    "_prebuilds",
    "_update-notifier-last-checked",
    ".yarn",
    ".pnpm-store",
    ".pnp",
    ".next",
    ".nuxt",
    "bower_components",
    ".vite",
    ".turbo",
    ".parcel-cache",
    ".nx",
    ".rush",
    "tnpm",
    ".tnpm",
    ".bun",
    ".deno",
    "__pycache__",
    ".pytest_cache",
    ".mypy_cache",
    ".ruff_cache",
    ".tox",
    ".venv",
    "virtualenv",
    ".eggs",
    ".pyenv",
    ".poetry",
    ".pipx",
    ".gradle",
    ".m2",
    ".ivy2",
    ".sbt",
    ".cargo",
    ".composer",
    ".rbenv",
    "gems",
    "Pods",
    "pkg",
    "ModuleCache.noindex",
    "SDKStatCaches.noindex",
    "SymbolCache.noindex",
    "CompilationCache.noindex",
    "DerivedSources",
    "Intermediates.noindex",
    ".idea",
    ".vscode",
    ".vscode-server",
    ".vs",
    ".fleet",
    ".cursor",
    "__MACOSX",
    ".Spotlight-V100",
    ".fseventsd",
    ".DocumentRevisions-V100",
    ".TemporaryItems",
    "$RECYCLE.BIN",
};

// Works on ASCII letters alone and ignores the locale; the bytes of a multi-byte UTF-8 character
// pass through unchanged.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // Without this test the subtraction below would wrap around for a short name and substr would
    // throw.
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (asciiLower(tail[i]) != asciiLower(suffix[i]))
            return false;
    }
    return true;
}

// The two sizes can differ both ways: a sparse file occupies less than its st_size, while a
// one-byte file can occupy a whole block.
std::int64_t fileBytes(const struct stat& status, bool allocated) {
    if (!allocated)
        return static_cast<std::int64_t>(status.st_size);
    return allocatedFileSize(status);
}

// No deadline means never late. The presence test must come first, as it guards the dereference,
// and the exact moment of the deadline still counts as in time.
bool pastDeadline(const ScanDeadline& deadline) {
    return deadline && platform::monotonicNow() > *deadline;
}

bool stopRequested(const ScanDeadline& deadline) {
    return isCurrentScanCancelled() || pastDeadline(deadline);
}

// The walk's end as its trace line names it.
std::string_view stopReasonName(platform::FolderTreeWalkEnd end) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when an end is added. The two ends that did not interrupt a running walk share the name
    // after the switch.
    switch (end) {
        case platform::FolderTreeWalkEnd::stopped:
            return "cancelled";
        case platform::FolderTreeWalkEnd::pastDeadline:
            return "deadline";
        case platform::FolderTreeWalkEnd::outOfDescriptors:
            return "descriptors";
        case platform::FolderTreeWalkEnd::complete:
        case platform::FolderTreeWalkEnd::rootUnreadable:
            break;
    }
    return "nil";
}

// Cut short by the deadline, cancellation or want of descriptors: what was counted is a
// part, never cached as the folder's size.
bool cutShort(const platform::FolderTreeWalkResult& read) {
    // An unreadable root is not in this list, and neither is a walk that finished with some
    // folders unread. A caller that needs a complete figure must therefore ask whole() instead.
    return read.end == platform::FolderTreeWalkEnd::stopped ||
           read.end == platform::FolderTreeWalkEnd::pastDeadline ||
           read.end == platform::FolderTreeWalkEnd::outOfDescriptors;
}

// The options that change what a measurement finds.
std::int64_t measuringOptions(ScanOptions options) {
    // Whether the size cache is used does not alter what a walk counts, so that bit is cleared and
    // both kinds of caller share memo entries. For example, allocatedSize with useSizeCache is 8 |
    // 32 = 40, which becomes 8.
    return options.rawValue & ~ScanOptions::useSizeCache.rawValue;
}

// For a measuring walk under a scan's memo: takes the folders the scan measured already
// from it instead of walking them, and notes the size of every folder it walks whole,
// so that a task measuring one of those next finds it. The notes reach the memo only
// when the whole walk ends with every folder read.
class SubtreeSizes {
  public:
    // Keeps references to the memo and to the caller's running total, so both must outlive this
    // object. The total is read when a folder opens and again when it closes.
    SubtreeSizes(FolderMeasurementMemo& memo, ScanOptions options, std::int64_t& bytes)
        : memo_(memo), options_(measuringOptions(options)), bytes_(bytes) {}

    std::int64_t files() const { return files_; }

    // Before the entry at `depth`: every folder entered at that depth or deeper is done.
    void reach(std::size_t depth) {
        // A folder is announced twice at the same depth, first on entering and then as visited.
        // Without this flag the second call would close the folder just opened and note it with
        // nothing in it.
        if (justEntered_) {
            justEntered_ = false;  // the folder itself, told of after it was entered
            return;
        }
        // The walk is depth first, so open_ holds the chain of ancestors with the deepest last.
        // With folders open at depths 1, 2 and 3, an entry at depth 2 closes those at 3 and 2 and
        // leaves the one at 1 open.
        while (!open_.empty() && open_.back().depth >= depth) {
            const Open& folder = open_.back();
            // A folder's size is the growth of the running totals while it was open: entered at
            // 200 bytes and 3 files and closed at 700 and 8, it is noted as 500 bytes and 5 files.
            // Nested folders are included because they add to the same totals.
            done_.push_back({folder.key,
                             folder.stamp,
                             {bytes_ - folder.bytesBefore, files_ - folder.filesBefore}});
            open_.pop_back();
        }
    }
    void countFile() { ++files_; }
    // A folder the walk is about to enter: true when its size was taken from the memo,
    // so the walk passes over it.
    bool reuse(const platform::FolderTreeEntry& entry) {
        // The key and stamp come from the entry's status, so the entry must have one. The stamp
        // has to agree as well as the key for a remembered size to be used.
        const auto key = FolderMeasurementMemo::keyOf(*entry.status, options_);
        const auto stamp = FolderMeasurementMemo::stampOf(*entry.status);
        if (const auto known = memo_.find(key, stamp)) {
            // The remembered figures go into the running totals, so the ancestors still open
            // include this subtree although the walk passes over it.
            bytes_ = addSaturating(bytes_, known->bytes);
            files_ += known->files;
            return true;
        }
        // The totals are saved before anything inside the folder is counted; reach subtracts them
        // later.
        open_.push_back({entry.depth, key, stamp, bytes_, files_});
        justEntered_ = true;
        return false;
    }
    void finish(bool whole) {
        justEntered_ = false;
        // Every open folder has a depth of at least 0, so this closes them all, including those
        // the walk ended in and no later entry closed.
        reach(0);
        // After an interrupted walk, the folders just closed may hold only part of their contents,
        // and after an unread folder its ancestors are too small. All the notes are dropped, since
        // they do not tell which ones are affected.
        if (!whole)
            return;
        for (const Done& folder : done_)
            memo_.record(folder.key, folder.stamp, folder.size);
    }

  private:
    struct Open {
        std::size_t depth;
        FolderMeasurementMemo::Key key;
        FolderMeasurementMemo::Stamp stamp;
        std::int64_t bytesBefore;
        std::int64_t filesBefore;
    };
    struct Done {
        FolderMeasurementMemo::Key key;
        FolderMeasurementMemo::Stamp stamp;
        MemoizedFolderSize size;
    };
    FolderMeasurementMemo& memo_;
    std::int64_t options_;
    // The caller's own total, not a copy: file and du sizes are added to it outside this class.
    std::int64_t& bytes_;
    std::int64_t files_ = 0;
    bool justEntered_ = false;
    std::vector<Open> open_;
    std::vector<Done> done_;
};

// The walk both measuring and listing share: physical (links not followed, the root's
// neither), one volume unless crossVolumes. `onFile` gets each regular file's path with
// its status after it was counted; `onFoldable` a folder to fold, which is then skipped.
// With `subtrees`, folders the scan measured already are taken from its memo.
// The walk both measuring and listing share: physical (links not followed, the root's
// neither), one volume unless crossVolumes. `onFile` gets each regular file's path with
// its status after it was counted; `onFoldable` a folder to fold, which is then skipped.
// With `subtrees`, folders the scan measured already are taken from its memo (and
// counted in `files`). None when the path cannot reach the file system. What it could
// not read goes to the calling thread's scan record as well.
template <class OnFile, class OnFoldable>
std::optional<platform::FolderTreeMeasurement> walkTree(const std::string& path,
                                                        ScanOptions options,
                                                        const ScanDeadline& deadline,
                                                        OnFile&& onFile, OnFoldable&& onFoldable,
                                                        SubtreeSizes* subtrees = nullptr) {
    // An absent result means that the path could not be tried, and callers fall back on it. A
    // missing folder instead gives an empty measurement, which is an answer. With an embedded NUL,
    // lstat would look at the shorter path in front of it.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;  // no C string can carry it
    // lstat reports a link as a link, so a root that links to a folder fails the folder test and
    // measures as empty.
    struct stat root {};
    if (::lstat(path.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        return platform::FolderTreeMeasurement{};  // missing, a link or a file: nothing below
    const bool skipHidden = options.contains(ScanOptions::skipHiddenFolders);
    const bool skipPackages = options.contains(ScanOptions::skipPackages);
    const bool fold = options.contains(ScanOptions::foldKnownFolders);

    platform::FolderTreeMeasureOptions walk;
    walk.walk.sameDevice = !options.contains(ScanOptions::crossVolumes);
    walk.walk.unreadable = unreadableFolderNotice();
    walk.checkInterval = kCheckInterval;
    walk.shouldStop = [] { return isCurrentScanCancelled(); };
    walk.deadline = deadline;
    // Returning false keeps the walk out of the folder. Finished folders are closed first, before
    // a du size or a remembered size is added to the total, or that size would be charged to a
    // sibling that is already done.
    walk.enter = [&](const platform::FolderTreeEntry& entry) {
        if (subtrees != nullptr)
            subtrees->reach(entry.depth);
        const std::string_view name = entry.name;
        // These tests come before folding, so skipping wins: with both skipHiddenFolders and
        // foldKnownFolders set, ".git" is left out altogether and du is not run on it.
        if ((skipHidden && !name.empty() && name.front() == '.') ||
            (skipPackages && isPackageFolderName(name)))
            return false;
        if (fold && isFoldableFolderName(name)) {
            onFoldable(std::string(entry.path));
            return false;
        }
        // Asked last, so that only a folder the walk will really enter is opened in the
        // bookkeeping.
        return subtrees == nullptr || !subtrees->reuse(entry);
    };
    walk.visited = [&](const platform::FolderTreeEntry& entry,
                       const platform::FolderTreeMeasurement& soFar) {
        // An entry without a readable status is not counted as a file, and the test must precede
        // the use of st_mode.
        const bool file = entry.status != nullptr && S_ISREG(entry.status->st_mode);
        if (subtrees != nullptr) {
            // Closing comes before counting: this entry may lie outside the folders that just
            // ended, and its bytes, added by onFile below, must not be part of them.
            subtrees->reach(entry.depth);
            if (file)
                subtrees->countFile();
        }
        // The count passed on covers files this walk met itself, not those taken from the memo, so
        // progress follows the actual walking.
        if (file)
            onFile(entry.path, *entry.status, soFar.files);
    };
    platform::FolderTreeMeasurement measured = platform::measureFolderTree(path, walk);
    recordWalkEnd(measured.end);
    if (subtrees != nullptr) {
        // The walk's own count lacks the files of subtrees taken from the memo; this one has both.
        measured.files = subtrees->files();
        subtrees->finish(measured.whole());
    }
    return measured;
}

// The error is passed in because no system call failed: the callers choose ENOENT for an empty
// path and EINVAL for one with an embedded NUL.
void traceOpenFailure(std::string_view event, const std::string& path, int error) {
    platform::emitTrace(platform::TraceLine(event)
                            .add("path", path)
                            .add("errno", error)
                            .add("error", platform::errnoText(error)));
}

}  // namespace

std::string_view measurementStrategyName(MeasurementStrategy strategy) {
    switch (strategy) {
        case MeasurementStrategy::fts:
            return "fts";
        case MeasurementStrategy::ftsPartial:
            return "ftsPartial";
        case MeasurementStrategy::ftsFailed:
            return "ftsFailed";
        case MeasurementStrategy::nsFileManager:
            return "nsFileManager";
        case MeasurementStrategy::duFallback:
            return "duFallback";
        case MeasurementStrategy::spotlight:
            return "spotlight";
        case MeasurementStrategy::skipped:
            return "skipped";
    }
    // Reached only by a value outside the enumerators.
    return "skipped";
}

bool isPackageFolderName(std::string_view name) {
    for (const std::string_view extension : kPackageExtensions) {
        if (endsWithIgnoringCase(name, extension))
            return true;
    }
    return false;
}

bool isFoldableFolderName(std::string_view name) {
    // Built once, on the first call, and C++ makes that initialization safe across threads. The
    // views point at string literals, so they stay valid for the life of the program.
    static const std::unordered_set<std::string_view> names(kFoldableFolderNames.begin(),
                                                            kFoldableFolderNames.end());
    return names.contains(name);
}

std::optional<std::int64_t> parseDuKilobytes(std::string_view output) {
    // The first piece before a tab, empty pieces ignored.
    const std::size_t begin = output.find_first_not_of('\t');
    if (begin == std::string_view::npos)
        return std::nullopt;
    std::string_view piece = output.substr(begin);
    // With no tab left, find gives npos and the rest of the text is kept, so "123\n" parses as
    // well as "123\t/path".
    piece = piece.substr(0, piece.find('\t'));
    constexpr std::string_view kWhitespace = " \n\r\v\f";
    const std::size_t first = piece.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos)
        return std::nullopt;
    // The length runs from the first to the last character that is not white space, both included:
    // " 8 " has both at index 1, giving length 1 and "8".
    piece = piece.substr(first, piece.find_last_not_of(kWhitespace) - first + 1);

    bool negative = false;
    // One sign is accepted. In "--5" the second one fails the digit test below, and a sign on its
    // own leaves an empty piece.
    if (piece.front() == '+' || piece.front() == '-') {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests for overflow before multiplying, since signed overflow is undefined. At
        // 922337203685477580 a further 7 still fits and gives the largest value, while an 8 is
        // refused because the limit is then 922337203685477579.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

DefaultFilesystemAdapter::DefaultFilesystemAdapter(PathSizeCache& cache)
    : DefaultFilesystemAdapter(cache, platform::defaultProcessRunner()) {}

// Holds references to the cache and the runner without owning them; both must live as long as the
// adapter.
DefaultFilesystemAdapter::DefaultFilesystemAdapter(PathSizeCache& cache,
                                                   platform::ProcessRunner& runner,
                                                   std::chrono::milliseconds duTimeout)
    : cache_(cache), runner_(runner), duTimeout_(duTimeout) {}

DefaultFilesystemAdapter& DefaultFilesystemAdapter::shared() {
    // Never destroyed: measurements may still run on worker threads at exit.
    static auto* adapter = new DefaultFilesystemAdapter(PathSizeCache::shared());
    return *adapter;
}

DirectoryMeasurement DefaultFilesystemAdapter::measureSize(const std::string& path,
                                                           ScanOptions options,
                                                           ScanDeadline deadline,
                                                           const ScanProgress& progress) {
    const auto start = platform::monotonicNow();
    const bool useCache = options.contains(ScanOptions::useSizeCache);
    if (useCache) {
        if (const auto cached = cache_.lookup(path)) {
            platform::emitTrace(platform::TraceLine("filesystemAdapter.measureSize.cacheHit")
                                    .add("path", path)
                                    .add("size", *cached));
            // The lookup yields bytes alone, so the item count is 0 here even for a folder full of
            // files.
            return {*cached, 0, MeasurementStrategy::fts, false, {}};
        }
    }
    if (!directoryExists(path)) {
        platform::emitTrace(platform::TraceLine("filesystemAdapter.measureSize.skipped")
                                .add("path", path)
                                .add("reason", "not_directory"));
        return {0, 0, MeasurementStrategy::skipped, false, {}};
    }

    // Under a scan's memo a folder is walked once: a caller with a deadline of its own
    // does not wait for another thread's walk of it, but walks too.
    std::optional<FolderMeasurementMemo::Claim> claim;
    if (const auto memo = FolderMeasurementMemo::current()) {
        struct stat status {};
        // The NUL test comes first because c_str() would name a shorter path. directoryExists
        // follows links and this lstat does not, so a link to a folder gets this far but makes no
        // claim.
        if (path.find('\0') == std::string::npos && ::lstat(path.c_str(), &status) == 0 &&
            S_ISDIR(status.st_mode)) {
            // The key uses the same reduced options as the subtree notes, so a folder noted during
            // a walk of its parent is found here. The last argument is true, allowing a wait, only
            // for a caller without a deadline.
            claim.emplace(
                memo->claim(FolderMeasurementMemo::keyOf(status, measuringOptions(options)),
                            FolderMeasurementMemo::stampOf(status), !deadline.has_value()));
            if (const auto& known = claim->size()) {
                platform::emitTrace(platform::TraceLine("filesystemAdapter.measureSize.memoHit")
                                        .add("path", path)
                                        .add("size", known->bytes));
                return {known->bytes, known->files, MeasurementStrategy::fts, false, {}};
            }
        }
    }
    DirectoryMeasurement result = measureWithFTS(path, options, deadline, progress);
    // Only a folder read whole is known: one with a folder left unread is walked again,
    // and what it could not read counted again, by whoever measures it next.
    if (claim && result.strategy == MeasurementStrategy::fts && result.read.whole())
        claim->finish({result.bytes, result.itemCount});
    // This strategy is replaced here and does not reach the caller.
    if (result.strategy == MeasurementStrategy::ftsFailed) {
        platform::emitTrace(platform::TraceLine("filesystemAdapter.measureSize.fallback")
                                .add("path", path)
                                .add("reason", "fts_open_failed"));
        // The slow walk runs to its end: it has no deadline of its own.
        result = {0, 0, MeasurementStrategy::nsFileManager, false, {}};
        // The slow walk takes no options and counts allocated bytes. It reports no number of
        // files, so itemCount stays 0.
        result.bytes = legacyDirectorySize(path, progress, &result.read);
        result.timedOut = cutShort(result.read);
    }
    // A partial figure in the cache would later be returned as the full size, without a walk and
    // without any sign that something was missing.
    if (useCache && result.read.whole())
        cache_.store(path, result.bytes);

    platform::emitTrace(platform::TraceLine("filesystemAdapter.measureSize")
                            .add("path", path)
                            .add("strategy", measurementStrategyName(result.strategy))
                            .add("size", result.bytes)
                            .add("items", result.itemCount)
                            .add("timedOut", result.timedOut)
                            .add("unreadableFolders", result.read.unreadableFolders)
                            .addDuration("elapsed", platform::secondsSince(start)));
    return result;
}

DirectoryMeasurement DefaultFilesystemAdapter::measureWithFTS(const std::string& path,
                                                              ScanOptions options,
                                                              ScanDeadline deadline,
                                                              const ScanProgress& progress) {
    const auto start = platform::monotonicNow();
    const bool allocated = options.contains(ScanOptions::allocatedSize);
    std::int64_t total = 0;
    std::int64_t foldedCount = 0;
    // Declared before subtrees, which refers to the memo behind it, so that it is destroyed after
    // it.
    const auto memo = FolderMeasurementMemo::current();
    std::optional<SubtreeSizes> subtrees;
    if (memo)
        subtrees.emplace(*memo, options, total);

    const std::optional<platform::FolderTreeMeasurement> walk = walkTree(
        path, options, deadline,
        [&](std::string_view file, const struct stat& status, std::int64_t count) {
            // Runs after the bookkeeping has closed the finished folders, so these bytes count
            // only for folders that contain the file.
            total = addSaturating(total, fileBytes(status, allocated));
            if (progress && count % kProgressInterval == 0)
                progress(std::string(file));
        },
        [&](const std::string& folder) {
            // du runs inside the walk, which waits for it; its own time-out bounds the wait, not
            // the walk's deadline. It reports disk usage whatever allocatedSize says, and a
            // failure adds 0. The files inside do not appear in the item count.
            const std::int64_t size = duFolderSize(folder);
            total = addSaturating(total, size);
            ++foldedCount;
            platform::emitTrace(platform::TraceLine("filesystemAdapter.fts.folded")
                                    .add("path", folder)
                                    .add("size", size));
        },
        subtrees ? &*subtrees : nullptr);
    if (!walk) {
        traceOpenFailure("filesystemAdapter.fts.openFailed", path, path.empty() ? ENOENT : EINVAL);
        return {0, 0, MeasurementStrategy::ftsFailed, false, {}};
    }

    platform::emitTrace(platform::TraceLine("filesystemAdapter.fts.finish")
                            .add("path", path)
                            .add("files", walk->files)
                            .add("folded", foldedCount)
                            .add("size", total)
                            .add("unreadableFolders", walk->unreadableFolders)
                            .add("stopReason", stopReasonName(walk->end))
                            .addDuration("elapsed", platform::secondsSince(start)));
    // Unread folders alone do not make a result partial: the strategy is then still fts, and only
    // the attached walk result shows the gap.
    const bool stopped = cutShort(*walk);
    return {total, walk->files,
            stopped ? MeasurementStrategy::ftsPartial : MeasurementStrategy::fts, stopped, *walk};
}

// The flags ask for one total line (s) in KiB (k), without following links (P) and within one file
// system (x). The exit status is not consulted, because du can print a usable total and still
// report an error for a folder it could not read.
std::int64_t DefaultFilesystemAdapter::duFolderSize(const std::string& path) {
    platform::ProcessRequest request;
    request.executable = platform::systemPath("/usr/bin/du");
    // "--" so a folder name can never be read as an option.
    request.arguments = {"-skPx", "--", path};
    request.environment = platform::minimalEnvironment();
    request.timeout = duTimeout_;
    request.terminationGrace = kDuTerminationGrace;

    const platform::ProcessResult result = runner_.run(request);
    if (result.outcome == platform::ProcessOutcome::launchFailed) {
        platform::emitTrace(platform::TraceLine("filesystemAdapter.du.launchFailed")
                                .add("path", path)
                                .add("error", result.launchError));
        return 0;
    }
    if (result.outcome == platform::ProcessOutcome::timedOut) {
        platform::emitTrace(platform::TraceLine("filesystemAdapter.du.timedOut").add("path", path));
        return 0;
    }
    const std::optional<std::int64_t> kilobytes = parseDuKilobytes(result.standardOutput);
    // A negative figure is no size at all.
    if (!kilobytes || *kilobytes <= 0)
        return 0;
    // The limit is 9007199254740991 KiB; anything above it would overflow when multiplied, so it
    // stays at the largest value. An ordinary 123 becomes 125952 bytes.
    if (*kilobytes > std::numeric_limits<std::int64_t>::max() / kKibibyte)
        return std::numeric_limits<std::int64_t>::max();
    return *kilobytes * kKibibyte;
}

std::vector<FilesystemFileSnapshot> DefaultFilesystemAdapter::listFiles(
    const std::string& path, ScanOptions options, ScanDeadline deadline,
    const ScanProgress& progress) {
    // Only an absent list leads to the fallback. An empty one is a valid answer, for an empty or a
    // missing folder.
    if (auto files = listFilesWithFTS(path, options, deadline, progress))
        return std::move(*files);
    platform::emitTrace(platform::TraceLine("filesystemAdapter.listFiles.fallback")
                            .add("path", path)
                            .add("reason", "fts_unavailable"));
    return listFilesWithEnumerator(path, options, deadline, progress);
}

std::optional<std::vector<FilesystemFileSnapshot>> DefaultFilesystemAdapter::listFilesWithFTS(
    const std::string& path, ScanOptions options, ScanDeadline deadline,
    const ScanProgress& progress) {
    const bool allocated = options.contains(ScanOptions::allocatedSize);
    std::vector<FilesystemFileSnapshot> files;
    // No subtree bookkeeping is passed: the memo knows sizes but not file names, so a listing has
    // to walk every folder itself.
    const std::optional<platform::FolderTreeMeasurement> walk = walkTree(
        path, options, deadline,
        [&](std::string_view path, const struct stat& status, std::int64_t count) {
            FilesystemFileSnapshot file;
            file.path = std::string(path);
            file.size = fileBytes(status, allocated);
            // Device and inode together identify a file, which lets a caller recognize two
            // hard-linked names of the same one; an inode number alone can repeat on another
            // volume.
            file.device = static_cast<std::uint64_t>(status.st_dev);
            file.inode = static_cast<std::uint64_t>(status.st_ino);
            file.hardLinkCount = static_cast<std::uint64_t>(status.st_nlink);
            // Must come before the move below, which takes the path out of the snapshot.
            if (progress && count % kProgressInterval == 0)
                progress(file.path);
            files.push_back(std::move(file));
        },
        // With foldKnownFolders those folders are left out of a listing, not sized.
        [](const std::string&) {});
    if (!walk) {
        traceOpenFailure("filesystemAdapter.listFiles.openFailed", path,
                         path.empty() ? ENOENT : EINVAL);
        return std::nullopt;
    }
    // The files found so far are still returned; the gap shows in this trace line and in the
    // thread's scan record.
    if (!walk->whole())
        platform::emitTrace(platform::TraceLine("filesystemAdapter.listFiles.partial")
                                .add("path", path)
                                .add("files", static_cast<std::int64_t>(files.size()))
                                .add("unreadableFolders", walk->unreadableFolders)
                                .add("reason", stopReasonName(walk->end)));
    return files;
}

std::vector<FilesystemFileSnapshot> DefaultFilesystemAdapter::listFilesWithEnumerator(
    const std::string& path, ScanOptions options, ScanDeadline deadline,
    const ScanProgress& progress) {
    const bool allocated = options.contains(ScanOptions::allocatedSize);
    const bool skipHidden = options.contains(ScanOptions::skipHiddenFolders);
    const bool skipPackages = options.contains(ScanOptions::skipPackages);
    std::vector<FilesystemFileSnapshot> files;
    std::int64_t count = 0;
    bool late = false;
    enumerateDirectoryTree(path, skipHidden, [&](const DirectoryTreeEntry& entry) {
        // Checked at every entry here, while the fast walk checks at intervals.
        if (stopRequested(deadline)) {
            // Cancellation and the deadline stop the walk in the same way, so the cause is noted
            // now: if the scan is not cancelled, it was the deadline.
            late = !isCurrentScanCancelled();
            return DirectoryTreeAction::stop;
        }
        // Without a status the entry's kind and size are unknown, so it is neither listed nor
        // entered.
        if (entry.status == nullptr)
            return DirectoryTreeAction::skipDescendants;
        const struct stat& status = *entry.status;
        if (S_ISDIR(status.st_mode)) {
            if (skipPackages && isPackageFolderName(entry.name))
                return DirectoryTreeAction::skipDescendants;
            return DirectoryTreeAction::proceed;
        }
        // Links, sockets and other special entries match neither test; they are passed over and
        // the walk goes on.
        if (S_ISREG(status.st_mode)) {
            files.push_back({entry.path, fileBytes(status, allocated),
                             static_cast<std::uint64_t>(status.st_dev),
                             static_cast<std::uint64_t>(status.st_ino),
                             static_cast<std::uint64_t>(status.st_nlink)});
            ++count;
            if (progress && count % kProgressInterval == 0)
                progress(entry.path);
        }
        return DirectoryTreeAction::proceed;
    });
    // The tree walk sees only that its visitor asked to stop and cannot know about the deadline,
    // so the reason is recorded here.
    if (late)
        recordWalkEnd(platform::FolderTreeWalkEnd::pastDeadline);
    return files;
}

}  // namespace brivane
