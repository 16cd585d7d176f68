/*
 * Tests how a folder is measured and its files listed, against du, the files' own blocks and the
 * adapter's trace lines. A path must first pass the folder test; its size may then come from the
 * size cache or the scan's memo, and otherwise from an fts walk, with an enumerator as fallback
 * when the walk cannot start. A walk cut short by a deadline, a cancelled token or a lack of
 * descriptors marks its result as partial and is not cached. The cache is shared with the adapter,
 * while token, memo and read record take effect through scoped objects that must live during the
 * calls.
 */
#include "scan/filesystem_adapter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/process/process_runner.h"
#include "scan/file_size.h"
#include "scan/folder_measurement_memo.h"
#include "scan/path_size_cache.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_read_record.h"
#include "support/deep_tree.h"
#include "support/fixture_tree.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;
using testing::FixtureTree;
using testing::ScopedSystemRoot;
using testing::TempDir;

constexpr ScanOptions kAllocated = ScanOptions::allocatedSize;
// 41 is 32 + 8 + 1. The last test checks the sum against the named options, so a renumbered option
// shows up there.
constexpr ScanOptions kCommon{41};  // useSizeCache, allocatedSize, skipPackages

std::int64_t sumBlocks(const std::vector<std::string>& paths) {
    std::int64_t total = 0;
    for (const auto& path : paths)
        total += FixtureTree::allocatedSizeAt(path);
    return total;
}

constexpr const char* kDu = "/usr/bin/du";

// du's own total, in bytes, of exactly these files, counting every hard-linked path.
std::int64_t duTotalOfFiles(const std::vector<std::string>& files, bool apparentSize) {
    platform::ProcessRequest request;
    request.executable = kDu;
    // Without -l du would count a hard-linked file once, while the adapter counts it per path. -P
    // leaves links unfollowed, -B1 gives bytes, and -c adds the total as a last line.
    request.arguments = {"-c", "-B1", "-l", "-P"};
    if (apparentSize)
        request.arguments.push_back("--apparent-size");
    request.arguments.push_back("--");
    request.arguments.insert(request.arguments.end(), files.begin(), files.end());
    request.environment = platform::minimalEnvironment();
    const auto result = platform::PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
    const std::string& out = result.standardOutput;
    // Starting at size - 2 steps over the final newline, so the search finds the one before the
    // last line. In "3\ta\n7\ttotal\n", 12 characters long, it starts at 10 and finds 3; the text
    // from 4 on begins with 7, and stoll stops at the tab.
    const std::size_t lastLine = out.rfind('\n', out.size() - 2);
    return std::stoll(out.substr(lastLine == std::string::npos ? 0 : lastLine + 1));
}

std::int64_t duSummary(const std::string& folder) {
    platform::ProcessRequest request;
    request.executable = kDu;
    // -s leaves a single line for the folder, so the number at the start of the output is the
    // whole answer. It includes the blocks of folders and links, which the caller has to take off.
    request.arguments = {"-s", "-B1", "-l", "-P", "-x", "--", folder};
    request.environment = platform::minimalEnvironment();
    const auto result = platform::PosixProcessRunner().run(request);
    EXPECT_TRUE(result.exitedWith(0)) << result.standardError;
    return std::stoll(result.standardOutput);
}

// Everything below the folder (and the folder itself) that is not a regular file.
std::int64_t blocksOfNonFiles(const std::string& folder) {
    std::int64_t total = FixtureTree::allocatedSizeAt(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so a link to a file would pass as a file; the link test
        // has to come first. The iterator does not enter linked folders.
        if (entry.is_symlink() || !entry.is_regular_file())
            total += FixtureTree::allocatedSizeAt(entry.path().string());
    }
    return total;
}

std::set<std::string> pathsOf(const std::vector<FilesystemFileSnapshot>& files) {
    std::set<std::string> paths;
    for (const auto& file : files)
        paths.insert(file.path);
    return paths;
}

bool hasLineStartingWith(const platform::ScopedTraceCapture& trace, const std::string& prefix) {
    const auto lines = trace.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST(FilesystemAdapter, SizesMatchDuWhereTheRulesAgree) {
    if (::access(kDu, X_OK) != 0)
        GTEST_SKIP() << "no du on this machine";
    // 400 KiB outside the root, which would show in the totals if the walk followed the link made
    // below.
    TempDir outside;
    FixtureTree(outside).file("big/target.bin").size(400 * 1024);
    TempDir dir;
    FixtureTree tree(dir);
    const std::string root = tree.folder("root").path();
    std::vector<std::string> files = {
        tree.file("root/a.txt").contents("a").path(),
        tree.file("root/b.bin").size(100000).path(),
        // A real extent in the middle of a hole.
        tree.sparse("root/sparse.img", 32 * 1024 * 1024).extent(16 * 1024 * 1024, 64 * 1024).path(),
        tree.file("root/sub/c.bin").size(7000).path(),
        tree.file("root/sub/deep/empty").path(),
        tree.file("root/.hidden/e.bin").size(3000).path(),
    };
    // Kept out of the list because the two option sets differ on it: kAllocated counts the
    // package, kCommon passes over it.
    const std::string package = tree.file("root/Tool.app/Contents/f.bin").size(5000).path();
    // A second path to the same blocks. The walk counts both paths, which is why du is asked with
    // -l.
    files.push_back(tree.hardLink("root/sub/deep/b-link", "root/b.bin").path());
    files.push_back(tree.hardLink("root/other/c-link", "root/sub/c.bin").path());
    tree.symlink("root/b-symlink", dir / "root/b.bin");
    tree.symlink("root/sub/outside-link", outside / "big");
    tree.folder("root/empty-folder");
    auto everything = files;
    everything.push_back(package);

    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    // Nine items: six files, two hard links and the file in the package. The two symbolic links
    // and the folders are not items.
    const auto allocated = adapter.measureSize(root, kAllocated);
    EXPECT_EQ(allocated,
              (DirectoryMeasurement{
                  duTotalOfFiles(everything, false), 9, MeasurementStrategy::fts, false, {}}));
    // The same figure from du's summary of the folder, less what du adds and the
    // walk does not count: the folders' and links' own blocks.
    EXPECT_EQ(allocated.bytes, duSummary(root) - blocksOfNonFiles(root));
    EXPECT_LT(allocated.bytes, 32 * 1024 * 1024);  // the sparse file counts its blocks

    // Without allocatedSize the files' lengths are added up, so the sparse file now counts its
    // full 32 MiB and du has to be asked for apparent sizes.
    EXPECT_EQ(adapter.measureSize(root, ScanOptions{}).bytes, duTotalOfFiles(everything, true));
    const auto common = adapter.measureSize(root, kCommon);
    EXPECT_EQ(common.bytes, duTotalOfFiles(files, false));
    // The nine files less the one inside Tool.app.
    EXPECT_EQ(common.itemCount, 8);
}

TEST(FilesystemAdapter, CacheIsTrustedOnlyWhileTheFoldersOwnTimeIsUnchanged) {
    TempDir dir;
    FixtureTree tree(dir);
    tree.file("root/one.bin").size(10000);
    tree.file("root/sub/two.bin").size(20000);
    // An old time, so the change below cannot fall in the same clock tick.
    const std::string root =
        tree.folder("root").modified(platform::WallTime(std::chrono::seconds(1000000000))).path();

    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    const auto first = adapter.measureSize(root, kCommon);
    EXPECT_EQ(first.itemCount, 2);
    // An answer from the cache has the bytes but an item count of 0. The tests below rely on that
    // to tell a cache hit from a walk.
    EXPECT_EQ(adapter.measureSize(root, kCommon),
              (DirectoryMeasurement{first.bytes, 0, MeasurementStrategy::fts, false, {}}));
    // A measurement without the cache option neither reads nor needs it.
    EXPECT_EQ(adapter.measureSize(root, kAllocated).itemCount, 2);

    // Written past the tree, which would set the folder's time back to the one it was given.
    const std::string three = dir.write("root/three.bin", std::string(30000, '3'));
    // The new file is a direct child of root, so root's modification time moved and the entry no
    // longer holds. The folder is walked again, finds three files and replaces the entry.
    const auto changed = adapter.measureSize(root, kCommon);
    EXPECT_EQ(changed.itemCount, 3);
    EXPECT_EQ(changed.bytes, first.bytes + FixtureTree::allocatedSizeAt(three));
    EXPECT_EQ(adapter.measureSize(root, kCommon),
              (DirectoryMeasurement{changed.bytes, 0, MeasurementStrategy::fts, false, {}}));

    // Deeper down the folder's own time does not move: the entry is kept, stale.
    dir.write("root/sub/four.bin", std::string(40000, '4'));
    EXPECT_EQ(adapter.measureSize(root, kCommon).bytes, changed.bytes);
    EXPECT_EQ(cache.lookup(root), changed.bytes);

    // The key is the path as given.
    EXPECT_EQ(adapter.measureSize(root + "/", kCommon).itemCount, 4);
}

TEST(FilesystemAdapter, WhatIsNotAFolderIsSkippedAndNotCached) {
    TempDir dir;
    const std::string file = dir.write("file.txt", "hello");
    fs::create_symlink(dir.mkdir("target"), dir / "link");
    dir.write("target/x.bin", std::string(9000, 'x'));
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    // The strategy is what separates "not a folder" from a folder in which nothing was counted:
    // both have zero bytes and zero items, as the linked root below shows.
    const DirectoryMeasurement skipped{0, 0, MeasurementStrategy::skipped, false, {}};
    EXPECT_EQ(adapter.measureSize(file, kCommon), skipped);
    EXPECT_EQ(adapter.measureSize(dir / "missing", kCommon), skipped);
    EXPECT_EQ(adapter.measureSize("", kCommon), skipped);
    // The length of 8 keeps the leading NUL in the string. Cut at that byte, the path would name
    // the temporary folder, which exists; taken whole it names nothing.
    EXPECT_EQ(adapter.measureSize(dir.path() + std::string("\0/target", 8), kCommon), skipped);
    EXPECT_EQ(cache.lookup(file), std::nullopt);
    // A linked root passes the folder test but the walk does not follow it.
    EXPECT_EQ(adapter.measureSize(dir / "link", kAllocated),
              (DirectoryMeasurement{0, 0, MeasurementStrategy::fts, false, {}}));
}

// A folder with enough files for a walk to be stopped part way. The tests below show the walk
// looking at the deadline and the token after 256 files, so 600 leaves plenty unread at that
// point.
class StoppedWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.mkdir("root");
        for (int i = 0; i < 600; ++i)
            fileBytes = FixtureTree::allocatedSizeAt(
                dir.write("root/f" + std::to_string(i), std::string(4096, 'x')));
    }
    TempDir dir;
    std::string root;
    // The blocks of one file. The files have equal length, so an expected total is this figure
    // times the number of files reached.
    std::int64_t fileBytes = 0;
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter{cache};
};

TEST_F(StoppedWalk, APassedDeadlineStopsBeforeTheFirstEntry) {
    const auto past = platform::monotonicNow() - std::chrono::seconds(1);
    // A stopped walk keeps what it has counted, here nothing, and says so through the strategy,
    // timedOut and the walk's end. The zero must not reach the cache, where it would pass for the
    // folder's size.
    EXPECT_EQ(adapter.measureSize(root, kCommon, past),
              (DirectoryMeasurement{0,
                                    0,
                                    MeasurementStrategy::ftsPartial,
                                    true,
                                    {platform::FolderTreeWalkEnd::pastDeadline, 0}}));
    EXPECT_EQ(cache.lookup(root), std::nullopt);
    // A listing has no field to say that it was cut short; the caller just gets fewer files, here
    // none.
    EXPECT_TRUE(adapter.listFiles(root, kAllocated, past).empty());
}

// Nothing to check on: the deadline is looked at once before the walk all the same.
TEST(FilesystemAdapter, APassedDeadlineStopsAWalkWithNoEntryToCheckOn) {
    TempDir dir;
    const std::string empty = dir.mkdir("empty");
    // A folder whose only content is an empty folder, so that the walk meets no file at all.
    const std::string hollow = dir.mkdir("hollow/inner");
    const auto past = platform::monotonicNow() - std::chrono::seconds(1);
    for (const std::string& folder : {empty, dir / "hollow"}) {
        PathSizeCache cache;
        DefaultFilesystemAdapter adapter(cache);
        EXPECT_EQ(adapter.measureSize(folder, kCommon, past),
                  (DirectoryMeasurement{0,
                                        0,
                                        MeasurementStrategy::ftsPartial,
                                        true,
                                        {platform::FolderTreeWalkEnd::pastDeadline, 0}}))
            << folder;
        EXPECT_EQ(cache.lookup(folder), std::nullopt) << folder;
    }
}

// Puts a measurement and its cache entry into one line of text, because a forked child hands its
// result back as a string. timedOut appears as 0 or 1, and a missing entry as "none", which
// differs from a cached 0.
std::string measuredFigures(const DirectoryMeasurement& measured,
                            const std::optional<std::int64_t>& cached) {
    return "bytes=" + std::to_string(measured.bytes) +
           " items=" + std::to_string(measured.itemCount) +
           " strategy=" + std::string(measurementStrategyName(measured.strategy)) +
           " timedOut=" + std::to_string(measured.timedOut) +
           " cached=" + (cached ? std::to_string(*cached) : std::string("none"));
}

// A tree deeper than the process may hold folders open is sized whole, whatever the
// limit; where descriptors run out altogether the size is a part and never cached.
TEST(FilesystemAdapter, AFolderDeeperThanTheOpenFileLimitIsSizedWholeOrAsAPart) {
    const testing::ScopedDeepTree deep(1499, 100, 4096);
    const testing::DeepTree& tree = deep.tree();
    const std::string whole =
        "bytes=" + std::to_string(tree.bytes) +
        " items=15 strategy=fts timedOut=0 cached=" + std::to_string(tree.bytes);
    struct Case {
        const char* name;
        testing::ForkedChildSetup setup;
        std::string expected;
    };
    // Two spare descriptors are enough for the whole depth, so the walk cannot be holding one per
    // level. With one it reads only part of the tree, and with none it cannot count anything.
    for (const Case& c : std::vector<Case>{
             {"1024 open files", {std::nullopt, 1024, std::nullopt}, whole},
             {"16 open files", {std::nullopt, 16, std::nullopt}, whole},
             {"two to spare", {std::nullopt, std::nullopt, 2}, whole},
             // The root's own file may come before its folder or after it.
             {"one to spare",
              {std::nullopt, std::nullopt, 1},
              "strategy=ftsPartial timedOut=1 cached=none"},
             {"none to spare",
              {std::nullopt, std::nullopt, 0},
              "bytes=0 items=0 strategy=ftsPartial timedOut=1 cached=none"},
         }) {
        // Made before the limit is lowered: only the walk runs short.
        PathSizeCache cache;
        DefaultFilesystemAdapter adapter(cache);
        // The limits apply to the child alone. The lookup also has to happen there: after the fork
        // the child writes to its own copy of the cache, and the parent's stays empty.
        const testing::ForkedChildResult child = testing::runInForkedChild(c.setup, [&] {
            // With useSizeCache alone the lengths are added up, not the blocks, and a complete
            // result is stored, so the cached figure can be checked together with the measured
            // one.
            const DirectoryMeasurement measured =
                adapter.measureSize(deep.root(), ScanOptions::useSizeCache);
            return measuredFigures(measured, cache.lookup(deep.root()));
        });
        // Running out of descriptors sets timedOut although no deadline was given: the flag goes
        // with a partial walk, whatever stopped it.
        EXPECT_TRUE(child.exitedNormally) << c.name << ": " << child.output;
        // The part's figures end with how it was obtained; a whole's are all given.
        if (c.expected == whole)
            EXPECT_EQ(child.output, whole) << c.name;
        else
            EXPECT_TRUE(child.output.ends_with(c.expected)) << c.name << ": " << child.output;
    }
}

// A folder with a folder inside it could not read is measured in part: the measurement
// says so, the scan's record hears of the folder once however often it is measured, and
// neither the size cache nor the scan's memo keeps the part as the folder's size.
TEST(FilesystemAdapter, WhatAWalkCouldNotReadReachesTheResultAndTheScansRecord) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    FixtureTree fixture(dir);
    fixture.file("root/a.bin").size(100);
    fixture.file("root/locked/b.bin").size(100);
    // Closed only after the file inside it has been made. Mode 0 does not keep root out, so the
    // measuring is done as another user, who in turn needs the 0755 on the temporary folder to get
    // this far.
    fixture.folder("root/locked").mode(0);
    const std::string root = fixture.path("root");
    const testing::ForkedChildResult child =
        testing::runInForkedChild({testing::kNobody, std::nullopt, std::nullopt}, [&] {
            PathSizeCache cache;
            DefaultFilesystemAdapter adapter(cache);
            const auto record = std::make_shared<ScanReadRecord>();
            // Record and memo are both installed for the two runs, as they would be in one scan.
            const ScopedScanReadRecord recording(record);
            const ScopedFolderMeasurementMemo memo(std::make_shared<FolderMeasurementMemo>());
            std::string out;
            // The second run has to meet the locked folder again. Had the cache or the memo kept
            // the first result, it would answer without a walk and the count of unreadable folders
            // could be lost.
            for (int run = 0; run < 2; ++run) {
                const DirectoryMeasurement measured = adapter.measureSize(root, ScanOptions(41));
                out += std::string(platform::folderTreeWalkEndName(measured.read.end)) + "/" +
                       std::to_string(measured.read.unreadableFolders) +
                       " cached=" + (cache.lookup(root) ? "yes" : "no") + "; ";
            }
            // The end is still "complete", because nothing stopped the walk; the folder that could
            // not be read shows only in the count. The record says 1 after two runs, so it does
            // not add up repeated reports.
            const platform::FolderTreeWalkResult read = record->result();
            return out + "record " + platform::folderTreeWalkEndName(read.end) + "/" +
                   std::to_string(read.unreadableFolders);
        });
    EXPECT_EQ(child.output, "complete/1 cached=no; complete/1 cached=no; record complete/1");
}

TEST_F(StoppedWalk, ADeadlineReachedMidWalkStopsAtTheNextCheck) {
    platform::ManualClock clock(platform::wallNow(), platform::monotonicNow());
    // The monotonic clock is replaced and the wall clock left as it is. Time for the deadline then
    // moves only when the test advances it, however slow the machine.
    platform::ClockOverride useClock(nullptr, [&] { return clock.monotonic(); });
    const auto deadline = clock.monotonic() + std::chrono::seconds(10);
    int calls = 0;
    const auto partial = adapter.measureSize(root, kCommon, deadline, [&](const std::string&) {
        // The callback is first called at the 100th file and moves the clock 11 seconds, past a
        // deadline 10 seconds away. The walk notices at its next check, after 256 files, so 156
        // more are counted in between.
        if (++calls == 1)
            clock.advance(std::chrono::seconds(11));  // at the 100th file
    });
    EXPECT_EQ(partial, (DirectoryMeasurement{256 * fileBytes,
                                             256,
                                             MeasurementStrategy::ftsPartial,
                                             true,
                                             {platform::FolderTreeWalkEnd::pastDeadline, 0}}));
    EXPECT_EQ(cache.lookup(root), std::nullopt);
    // All 600 items, and not 0, show that this was a walk: the partial result had left no entry to
    // answer from.
    const auto complete =
        adapter.measureSize(root, kCommon, clock.monotonic() + std::chrono::hours(1));
    EXPECT_EQ(complete,
              (DirectoryMeasurement{600 * fileBytes, 600, MeasurementStrategy::fts, false, {}}));
    EXPECT_EQ(cache.lookup(root), 600 * fileBytes);
}

TEST_F(StoppedWalk, SettingTheWallClockNeitherStopsNorProlongsAWalk) {
    // The wall clock a year behind: a deadline passed on the monotonic clock still stops.
    platform::ManualClock clock(platform::wallNow() - std::chrono::hours(24 * 365));
    // Here the wall clock is replaced and the monotonic one stays real, the reverse of the test
    // above.
    platform::ClockOverride useClock([&] { return clock.wall(); }, nullptr);
    EXPECT_EQ(
        adapter.measureSize(root, kCommon, platform::monotonicNow() - std::chrono::seconds(1)),
        (DirectoryMeasurement{0,
                              0,
                              MeasurementStrategy::ftsPartial,
                              true,
                              {platform::FolderTreeWalkEnd::pastDeadline, 0}}));

    // Moved a year ahead at every check: a deadline an hour away lets the walk finish.
    const auto complete = adapter.measureSize(
        root, kCommon, platform::monotonicNow() + std::chrono::hours(1),
        [&](const std::string&) { clock.advance(std::chrono::hours(24 * 365 * 2)); });
    // Each callback adds two years, so the first takes the clock from a year behind to a year
    // ahead. A deadline kept in wall time would have run out at the next check, after 256 files.
    EXPECT_EQ(complete,
              (DirectoryMeasurement{600 * fileBytes, 600, MeasurementStrategy::fts, false, {}}));
}

TEST_F(StoppedWalk, CancellingTheThreadsTokenStopsLikeADeadline) {
    // The walk is not given the token; it finds the one installed for the thread. The callback
    // keeps hold of the same token in order to cancel it.
    auto token = ScanCancellationToken::make();
    ScopedScanCancellationToken installed(token);
    platform::ScopedTraceCapture trace;
    const auto partial = adapter.measureSize(root, kCommon, std::nullopt,
                                             [&](const std::string&) { token->cancel(); });
    // The same 256 files and the same timedOut as for a deadline. Only the walk's end tells the
    // two apart: stopped here, pastDeadline there.
    EXPECT_EQ(partial, (DirectoryMeasurement{256 * fileBytes,
                                             256,
                                             MeasurementStrategy::ftsPartial,
                                             true,
                                             {platform::FolderTreeWalkEnd::stopped, 0}}));
    EXPECT_EQ(cache.lookup(root), std::nullopt);
    // The finish line is written for a stopped walk too, with the number of files reached.
    EXPECT_TRUE(hasLineStartingWith(
        trace, "filesystemAdapter.fts.finish path=" + root + " files=256 folded=0"));
    // The token is still installed and still cancelled, so a later listing ends before its first
    // file.
    EXPECT_EQ(adapter.listFiles(root, kAllocated, std::nullopt, {}).size(), 0u);
}

TEST(FilesystemAdapter, PackagesAndHiddenFoldersBelowTheRootAreSkippedByTheirOptions) {
    TempDir dir;
    // The root itself has a package name. The options apply to folders below it, so top.bin is
    // counted in all four cases.
    const std::string root = dir.mkdir("Root.app");
    const std::string top = dir.write("Root.app/top.bin", std::string(1000, 't'));
    const std::string dot = dir.write("Root.app/.dotfile", std::string(2000, 'd'));
    const std::string inner = dir.write("Root.app/Inner.app/i.bin", std::string(3000, 'i'));
    // The same extension in two spellings, this one and low.dsym, since the case of a package
    // extension must not matter.
    const std::string dsym = dir.write("Root.app/Sym.DSYM/s.bin", std::string(4000, 's'));
    const std::string lower = dir.write("Root.app/low.dsym/l.bin", std::string(5000, 'l'));
    const std::string hidden = dir.write("Root.app/.hidden/h.bin", std::string(6000, 'h'));
    const std::string plain = dir.write("Root.app/plain/p.bin", std::string(7000, 'p'));
    const std::string framework = dir.write("Root.app/plain/Deep.framework/f.bin", "f");
    // The name ends in "app" but without the dot before it, so it is an ordinary folder and stays
    // in every row.
    const std::string appLike = dir.write("Root.app/plain/notapp/x.bin", "x");

    struct Case {
        ScanOptions options;
        std::vector<std::string> counted;
    };
    // Nine files in all. Leaving out packages drops four of them: inner, dsym, lower and
    // framework. Leaving out hidden folders drops only .hidden/h.bin, while .dotfile stays because
    // it is a file. The last row has both effects at once and keeps four.
    const Case cases[] = {
        {kAllocated, {top, dot, inner, dsym, lower, hidden, plain, framework, appLike}},
        {kAllocated | ScanOptions::skipPackages, {top, dot, hidden, plain, appLike}},
        {kAllocated | ScanOptions::skipHiddenFolders,
         {top, dot, inner, dsym, lower, plain, framework, appLike}},
        {ScanOptions{11}, {top, dot, plain, appLike}},
    };
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    for (const auto& c : cases) {
        const auto measured = adapter.measureSize(root, c.options);
        EXPECT_EQ(measured.bytes, sumBlocks(c.counted)) << c.options.rawValue;
        EXPECT_EQ(measured.itemCount, static_cast<std::int64_t>(c.counted.size()))
            << c.options.rawValue;
        const std::set<std::string> expected(c.counted.begin(), c.counted.end());
        // Listing and measuring must agree on which files count, so the same rows serve for both.
        EXPECT_EQ(pathsOf(adapter.listFiles(root, c.options)), expected) << c.options.rawValue;
    }
}

TEST(FilesystemAdapter, ListedFilesCarryTheirIdentityAndHardLinksAppearPerPath) {
    TempDir dir;
    FixtureTree tree(dir);
    const std::string root = tree.folder("root").path();
    const std::string original = tree.file("root/a/original.bin").size(12345).path();
    const std::string link = tree.hardLink("root/b/link.bin", "root/a/original.bin").path();
    tree.symlink("root/symlink", original);
    struct stat status {};
    ASSERT_EQ(::lstat(original.c_str(), &status), 0);

    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    auto files = adapter.listFiles(root, ScanOptions{});
    // The order in which a walk meets the files is up to the file system, so they are sorted
    // before being compared.
    std::sort(files.begin(), files.end(),
              [](const auto& x, const auto& y) { return x.path < y.path; });
    const auto expected = [&](const std::string& path) {
        // Both paths lead to one inode, so they share device, inode and a link count of 2. A
        // caller can use these to recognise the pair, since the listing itself does not merge
        // them.
        return FilesystemFileSnapshot{path, 12345, static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino), 2};
    };
    EXPECT_EQ(files, (std::vector<FilesystemFileSnapshot>{expected(original), expected(link)}));
    // Either path may come first here; with the same inode behind both, the blocks are the same.
    EXPECT_EQ(adapter.listFiles(root, kAllocated)[0].size, FixtureTree::allocatedSizeAt(original));
    // 24690 bytes: the length is counted once for each path.
    EXPECT_EQ(adapter.measureSize(root, ScanOptions{}).bytes, 2 * 12345);
}

// A du that records its arguments next to itself and prints what a test asks for.
class StubDu {
  public:
    StubDu() { fs::create_directories(systemRoot.path() + "/usr/bin"); }
    // The script first adds its arguments to a file named after itself, each followed by "|", and
    // ends the line; a call thus leaves "-skPx|--|folder|". The given command then runs and
    // supplies the output and exit status.
    void prints(const std::string& shellCommand) {
        systemRoot.dir().writeExecutable("usr/bin/du",
                                         "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.args\"\n"
                                         "echo >> \"$0.args\"\n" +
                                             shellCommand + "\n");
    }
    // One line per call, sorted, because the order in which the folders are met is not fixed.
    // Before the first call there is no log, and the result is empty.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string text;
        if (fs::exists(systemRoot.path() + "/usr/bin/du.args"))
            text = testing::readFile(systemRoot.path() + "/usr/bin/du.args");
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    ScopedSystemRoot systemRoot;
};

// A tree with two folders that can be folded, node_modules and sub/.git, and two files outside
// them. Node_Modules differs in case only and is an ordinary folder, so its file counts.
class Folding : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.mkdir("root");
        keep = dir.write("root/keep.bin", std::string(5000, 'k'));
        for (int i = 0; i < 5; ++i)
            dir.write("root/node_modules/pkg/file" + std::to_string(i), std::string(50000, 'n'));
        other = dir.write("root/Node_Modules/x.bin", std::string(6000, 'x'));
        dir.write("root/sub/.git/objects/o", std::string(9000, 'g'));
    }
    TempDir dir;
    std::string root;
    std::string keep;
    std::string other;
    StubDu du;
    PathSizeCache cache;
    // useSizeCache is left out on purpose of the tests: the same folder is measured again and
    // again, and a cached figure would hide what du printed the next time.
    const ScanOptions options = kAllocated | ScanOptions::foldKnownFolders;
};

TEST_F(Folding, KnownFoldersAddTheDuFigureAndTheirFilesDoNotCount) {
    // The third argument, after -skPx and --, is the folder, so the stub answers as du does:
    // kilobytes, a tab and the path.
    du.prints("printf '7\\t%s\\n' \"$3\"");
    DefaultFilesystemAdapter adapter(cache);
    platform::ScopedTraceCapture trace;
    // Each of the two folders adds 7 KB, 2 * 7 * 1024 = 14336 bytes, to the blocks of the two
    // remaining files. The six files inside them are not in the item count.
    EXPECT_EQ(adapter.measureSize(root, options),
              (DirectoryMeasurement{FixtureTree::allocatedSizeAt(keep) +
                                        FixtureTree::allocatedSizeAt(other) + 2 * 7 * 1024,
                                    2,
                                    MeasurementStrategy::fts,
                                    false,
                                    {}}));
    EXPECT_EQ(du.calls(), (std::vector<std::string>{"-skPx|--|" + root + "/node_modules|",
                                                    "-skPx|--|" + root + "/sub/.git|"}));
    EXPECT_TRUE(hasLineStartingWith(
        trace, "filesystemAdapter.fts.finish path=" + root + " files=2 folded=2 size="));

    // A listing leaves those folders out without asking du.
    EXPECT_EQ(pathsOf(adapter.listFiles(root, options)), (std::set<std::string>{keep, other}));
    EXPECT_EQ(du.calls().size(), 2u);
    // Without folding the listing enters both folders: keep.bin, x.bin, five files in node_modules
    // and one in .git.
    EXPECT_EQ(adapter.listFiles(root, kAllocated).size(), 8u);
}

TEST_F(Folding, ADuThatFailsAddsNothingAndAnAbsurdFigureSaturates) {
    const std::int64_t walked =
        FixtureTree::allocatedSizeAt(keep) + FixtureTree::allocatedSizeAt(other);
    // Text, a negative number, no output at all, and a number that can be read but not turned into
    // bytes. The "--" keeps the shell's printf from taking "-5" as an option.
    const std::string outputs[] = {"echo 'total junk'", "printf -- '-5\\tx\\n'", "true",
                                   "printf '99999999999999999\\tx\\n'"};
    DefaultFilesystemAdapter adapter(cache, platform::defaultProcessRunner());
    for (const auto& output : outputs) {
        du.prints(output);
        const auto measured = adapter.measureSize(root, options).bytes;
        // 99999999999999999 fits into 64 bits, but times 1024 it is about 1.0e20, beyond the limit
        // of about 9.2e18. The walked files and the second folder must not push the total past the
        // limit either.
        if (output.find("99999") != std::string::npos) {
            // Too large to be bytes: the total saturates instead of wrapping.
            EXPECT_EQ(measured, std::numeric_limits<std::int64_t>::max()) << output;
        } else {
            EXPECT_EQ(measured, walked) << output;
        }
    }

    du.prints("sleep 10");
    // Only this adapter has the short limit of 200 ms, given as its third argument. A du that
    // takes longer is treated like one that failed and adds nothing.
    DefaultFilesystemAdapter impatient(cache, platform::defaultProcessRunner(),
                                       std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(impatient.measureSize(root, options).bytes, walked);
    // Waiting for even one of the two stubs would take 10 seconds. The bound of 8 lies below that
    // and still leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

    // With no program to start, the measurement goes on without the folders' figures, and only the
    // trace tells of it.
    fs::remove(du.systemRoot.path() + "/usr/bin/du");
    platform::ScopedTraceCapture trace;
    EXPECT_EQ(adapter.measureSize(root, options).bytes, walked);
    EXPECT_TRUE(hasLineStartingWith(trace, "filesystemAdapter.du.launchFailed"));
}

TEST(FilesystemAdapter, DuOutputIsReadAsKilobytesBeforeTheFirstTab) {
    struct Case {
        std::string output;
        std::optional<std::int64_t> kilobytes;
    };
    // Leading tabs are passed over and spaces around the number are allowed, but the field must be
    // a number and nothing else: "12abc" and "1 2" give nothing. -3 is read as it stands; it is
    // the measurement that refuses to add a negative figure. Twenty nines do not fit into 64 bits
    // and give nothing.
    const Case cases[] = {
        {"12\t/some/path\n", 12},
        {"\t\t34\tx", 34},
        {"  56 \n", 56},
        {"+7\tx", 7},
        {"-3\tx", -3},
        {"0\tx", 0},
        {"", std::nullopt},
        {"\t\t", std::nullopt},
        {"abc\tx", std::nullopt},
        {"12abc\tx", std::nullopt},
        {"1 2\tx", std::nullopt},
        {"+\tx", std::nullopt},
        {"99999999999999999999\tx", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDuKilobytes(c.output), c.kilobytes) << c.output;
}

// A walk that cannot start, to reach the fallbacks.
class UnopenableAdapter final : public DefaultFilesystemAdapter {
  public:
    using DefaultFilesystemAdapter::DefaultFilesystemAdapter;
    DirectoryMeasurement measureWithFTS(const std::string&, ScanOptions, ScanDeadline,
                                        const ScanProgress&) override {
        // ftsFailed is not a result for the caller: it makes measureSize turn to the enumerator.
        // For a listing the same signal is nullopt, since an empty vector would mean a folder
        // without files.
        return {0, 0, MeasurementStrategy::ftsFailed, false, {}};
    }
    std::optional<std::vector<FilesystemFileSnapshot>> listFilesWithFTS(
        const std::string&, ScanOptions, ScanDeadline, const ScanProgress&) override {
        return std::nullopt;
    }
};

TEST(FilesystemAdapter, AWalkThatCannotStartFallsBackToTheEnumerator) {
    TempDir dir;
    const std::string root = dir.mkdir("root");
    const std::string a = dir.write("root/a.bin", std::string(8000, 'a'));
    const std::string dot = dir.write("root/.dot", std::string(100, 'd'));
    const std::string b = dir.write("root/x/b.bin", std::string(9000, 'b'));
    dir.write("root/Skip.bundle/c.bin", "c");
    const std::string hidden = dir.write("root/.hidden/h.bin", "h");
    fs::create_symlink(a, dir / "root/link");

    PathSizeCache cache;
    UnopenableAdapter adapter(cache);
    // The fallback takes the legacy total, which includes the file in Skip.bundle although kCommon
    // leaves packages out. It has no count of files, hence the 0, and here the strategy is what
    // tells it from a cache hit.
    EXPECT_EQ(adapter.measureSize(root, kCommon),
              (DirectoryMeasurement{
                  legacyDirectorySize(root), 0, MeasurementStrategy::nsFileManager, false, {}}));
    // A total from the fallback is stored like one from a walk.
    EXPECT_EQ(cache.lookup(root), legacyDirectorySize(root));

    platform::ScopedTraceCapture trace;
    // Unlike the fallback total, the fallback listing does leave out the package. The link is not
    // listed either.
    EXPECT_EQ(pathsOf(adapter.listFiles(root, ScanOptions{9})),
              (std::set<std::string>{a, dot, hidden, b}));
    EXPECT_TRUE(hasLineStartingWith(trace, "filesystemAdapter.listFiles.fallback"));
    // Hidden entries are left out altogether here, files as well as folders.
    EXPECT_EQ(pathsOf(adapter.listFiles(root, ScanOptions{11})), (std::set<std::string>{a, b}));

    // And for real: fts refuses an empty path.
    DefaultFilesystemAdapter real(cache);
    // measureSize turns an empty path away at the folder test, but a listing gets as far as
    // opening the walk. Walk and fallback both find nothing, and the result is an empty list.
    EXPECT_TRUE(real.listFiles("", kAllocated).empty());
    EXPECT_TRUE(hasLineStartingWith(trace, "filesystemAdapter.listFiles.openFailed"));
}

TEST(FilesystemAdapter, ManyThreadsShareOneCache) {
    TempDir dir;
    const std::string root = dir.mkdir("root");
    for (int i = 0; i < 50; ++i)
        dir.write("root/d" + std::to_string(i % 5) + "/f" + std::to_string(i),
                  std::string(3000, 'z'));
    PathSizeCache cache;
    DefaultFilesystemAdapter adapter(cache);
    // Taken without the cache option, so the cache is still empty when the threads start. There
    // are no packages in the tree, so kCommon must come to the same bytes.
    const std::int64_t expected = adapter.measureSize(root, kAllocated).bytes;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // Bytes alone are compared: the item count is 50 after a walk and 0 after a cache
                // hit, and which of them a thread gets depends on timing.
                if (adapter.measureSize(root, kCommon).bytes != expected)
                    ++mismatches;
            }
        });
    }
    // The threads use the adapter, the cache and the counter by reference, so all must have ended
    // before these are read or destroyed.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// The folders walked to their end since the capture began, by the walk's own trace line.
std::vector<std::string> walkedFolders(const platform::ScopedTraceCapture& capture) {
    std::vector<std::string> walked;
    constexpr std::string_view kFinish = "filesystemAdapter.fts.finish path=";
    for (const std::string& line : capture.lines()) {
        if (!line.starts_with(kFinish))
            continue;
        const std::string rest = line.substr(kFinish.size());
        // The path runs up to " files=", so blanks in it are kept.
        walked.push_back(rest.substr(0, rest.find(" files=")));
    }
    return walked;
}

// Four files in nested folders, measured with kAllocated. That leaves the size cache out, so where
// a walk is saved it is the memo that saved it.
class ScanMemo : public ::testing::Test {
  protected:
    ScanMemo() : tree_(dir_) {
        tree_.file("root/a.bin").size(10000);
        tree_.file("root/inner/b.bin").size(20000);
        tree_.file("root/inner/deep/c.bin").size(5000);
        tree_.file("root/other/d.bin").size(7000);
        // An old time, so that a change below moves it whatever the clock's tick.
        for (const char* folder : {"root/inner/deep", "root/inner", "root/other", "root"})
            tree_.folder(folder).modified(platform::WallTime(std::chrono::seconds(1000000000)));
    }
    std::string path(std::string_view relative) const { return tree_.path(relative); }
    // The figures a walk without any memo gives.
    DirectoryMeasurement unshared(const std::string& folder) {
        // The new cache starts empty. For a figure to compare the memo with, call this before a
        // memo is installed, as the first two tests do.
        PathSizeCache cache;
        return DefaultFilesystemAdapter(cache).measureSize(folder, kAllocated);
    }

    // The order of the members matters: the tree is built inside dir_ and the adapter works on
    // cache_, so each must exist before the one that uses it.
    TempDir dir_;
    FixtureTree tree_;
    PathSizeCache cache_;
    DefaultFilesystemAdapter adapter_{cache_};
};

TEST_F(ScanMemo, AFolderInsideOneAlreadyWalkedIsTakenFromTheWalk) {
    const std::string root = path("root");
    const std::string inner = path("root/inner");
    const std::string deep = path("root/inner/deep");
    const DirectoryMeasurement wholeRoot = unshared(root);
    const DirectoryMeasurement wholeInner = unshared(inner);
    const DirectoryMeasurement wholeDeep = unshared(deep);
    ASSERT_EQ(wholeRoot.itemCount, 4);

    platform::ScopedTraceCapture capture;
    const ScopedFolderMeasurementMemo installed(std::make_shared<FolderMeasurementMemo>());
    EXPECT_EQ(adapter_.measureSize(root, kAllocated), wholeRoot);
    // The whole result is compared, item count included: unlike a size cache hit, an answer from
    // the memo keeps the number of files.
    EXPECT_EQ(adapter_.measureSize(inner, kAllocated), wholeInner);
    EXPECT_EQ(adapter_.measureSize(deep, kAllocated), wholeDeep);
    EXPECT_EQ(adapter_.measureSize(root, kAllocated), wholeRoot);
    // One walk served four measurements, since the walk of root also left the figures for the
    // folders below it.
    EXPECT_THAT(walkedFolders(capture), ::testing::ElementsAre(root));
    // Other options find other figures, so they walk of their own.
    EXPECT_EQ(adapter_.measureSize(inner, ScanOptions()).itemCount, 2);
    EXPECT_THAT(walkedFolders(capture), ::testing::ElementsAre(root, inner));
}

TEST_F(ScanMemo, AFolderWalkedFirstIsCountedOnceInTheOneAroundIt) {
    const std::string root = path("root");
    const std::string inner = path("root/inner");
    const DirectoryMeasurement wholeRoot = unshared(root);
    const DirectoryMeasurement wholeInner = unshared(inner);

    platform::ScopedTraceCapture capture;
    const ScopedFolderMeasurementMemo installed(std::make_shared<FolderMeasurementMemo>());
    // The inner folder comes first this time, so its figures are already in the memo when the walk
    // of root gets there. They must be neither missing nor doubled in root's total.
    EXPECT_EQ(adapter_.measureSize(inner, kAllocated), wholeInner);
    EXPECT_EQ(adapter_.measureSize(root, kAllocated), wholeRoot);
    EXPECT_EQ(adapter_.measureSize(path("root/inner/deep"), kAllocated),
              unshared(path("root/inner/deep")));
    // Two walks for four folders asked about: the figures for deep came from the memo, or its path
    // would stand here as a third.
    EXPECT_THAT(walkedFolders(capture), ::testing::ElementsAre(inner, root));
}

TEST_F(ScanMemo, AFolderChangedOrSwappedForALinkIsMeasuredAgain) {
    const std::string root = path("root");
    const std::string inner = path("root/inner");
    const ScopedFolderMeasurementMemo installed(std::make_shared<FolderMeasurementMemo>());
    const DirectoryMeasurement before = adapter_.measureSize(root, kAllocated);

    // A file added moves the folder's own times. The folder around it keeps its own, so
    // this scan keeps the figure it found for it; the next scan, with a memo of its
    // own, finds the new one.
    dir_.write("root/inner/new.bin", std::string(30000, 'n'));
    EXPECT_EQ(adapter_.measureSize(inner, kAllocated), unshared(inner));
    // b.bin, deep/c.bin and the new file.
    EXPECT_EQ(adapter_.measureSize(inner, kAllocated).itemCount, 3);
    EXPECT_EQ(adapter_.measureSize(root, kAllocated), before);
    {
        // While it lives, this memo takes the place of the outer one and starts empty, so root is
        // walked and all five files are found. The outer memo is back in use after the block.
        const ScopedFolderMeasurementMemo nextScan(std::make_shared<FolderMeasurementMemo>());
        EXPECT_EQ(adapter_.measureSize(root, kAllocated), unshared(root));
        EXPECT_EQ(adapter_.measureSize(root, kAllocated).itemCount, 5);
    }

    // The folder put aside and a link to a larger tree left in its place.
    tree_.file("elsewhere/big.bin").size(90000);
    // The folder leaves in two steps, first to another name inside root and then out of it, with
    // the link made in between. These changes to root's own entries move its time, so its old
    // figure no longer holds.
    fs::rename(inner, path("root/inner.old"));
    fs::create_symlink(path("elsewhere"), inner);
    fs::rename(path("root/inner.old"), path("aside"));
    // The link is not followed, so neither the 90000 bytes behind it nor the remembered figure of
    // the former folder may appear.
    EXPECT_EQ(adapter_.measureSize(inner, kAllocated),
              (DirectoryMeasurement{0, 0, MeasurementStrategy::fts, false, {}}));
    EXPECT_EQ(adapter_.measureSize(root, kAllocated), unshared(root));
    // a.bin and other/d.bin are left.
    EXPECT_EQ(adapter_.measureSize(root, kAllocated).itemCount, 2);
}

TEST_F(ScanMemo, WithoutAMemoEveryMeasurementWalks) {
    const std::string root = path("root");
    platform::ScopedTraceCapture capture;
    adapter_.measureSize(root, kAllocated);
    adapter_.measureSize(root, kAllocated);
    adapter_.measureSize(path("root/inner"), kAllocated);
    // Neither the repeated root nor the folder inside it is spared a walk.
    EXPECT_EQ(walkedFolders(capture).size(), 3u);
}

TEST(FilesystemAdapter, NamesAndOptionValues) {
    EXPECT_EQ(kCommon,
              ScanOptions::useSizeCache | ScanOptions::allocatedSize | ScanOptions::skipPackages);
    // 41 + 4.
    EXPECT_EQ((kCommon | ScanOptions::foldKnownFolders).rawValue, 45);
    EXPECT_EQ(measurementStrategyName(MeasurementStrategy::ftsPartial), "ftsPartial");
    EXPECT_EQ(measurementStrategyName(MeasurementStrategy::nsFileManager), "nsFileManager");
    // Case does not matter, and a bare ".app" counts as well. What decides is the last extension,
    // so "y.app.bak" in the next list is not a package.
    for (const char* name : {"A.APP", "x.Framework", "y.musiclibrary", ".app", "z.dSYM"})
        EXPECT_TRUE(isPackageFolderName(name)) << name;
    for (const char* name : {"app", "x.apps", "y.app.bak", "Frameworks"})
        EXPECT_FALSE(isPackageFolderName(name)) << name;
    // These are compared as whole names with their case, unlike package extensions. A trailing
    // blank is enough to make a different name.
    for (const char* name : {"node_modules", "$RECYCLE.BIN", ".git", "Pods"})
        EXPECT_TRUE(isFoldableFolderName(name)) << name;
    for (const char* name : {"Node_Modules", ".GIT", "pods", "node_modules "})
        EXPECT_FALSE(isFoldableFolderName(name)) << name;
}

}  // namespace
}  // namespace brivane
