/*
 * Runs the exact duplicate scan against real files in temporary folders and checks which files it
 * groups, which copy it keeps and how it reports partial results. A shared corpus builds a tree
 * with a known answer, and helpers turn a scan result into sets of inodes or paths so that group
 * and member order drop out of the comparison. Limits and the cancellation token go in when a task
 * is built; progress and notices come back through the callback given to the scan. The last test
 * needs no disk and feeds hand-made groups straight into the step that flattens groups into list
 * items.
 */
#include "clutter/duplicates/exact_duplicates_scan_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "clutter/clutter_test_files.h"
#include "clutter/model/cancellation_error.h"
#include "platform/core/trace.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;
namespace fs = std::filesystem;

using GroupSet = std::set<std::set<std::string>>;

// Uses lstat, so a symbolic link would report its own inode, not its target's. The struct starts
// zeroed, so a failed call records a test failure and returns 0. An inode number identifies a file
// only within one file system, which is enough inside a single temporary folder.
std::uint64_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_ino;
}

// Groups as sets of inodes in text form, so a hard link counts as the file it names.
GroupSet exactGroups(const ExactDuplicatesResult& result) {
    // Nested sets make the comparison blind to order, and also to the same file appearing twice in
    // one group. Tests that care about which name was reported compare paths instead.
    GroupSet groups;
    for (const auto& group : result.groups) {
        if (group.kind != ClutterDuplicateKind::exact)
            continue;
        std::set<std::string> members;
        for (const auto& item : group.items)
            members.insert(std::to_string(inodeOf(item.url.path())));
        groups.insert(members);
    }
    return groups;
}

// Builds one expected group in the same form as exactGroups. The files must already exist, because
// the inodes are read at the time of the call.
std::set<std::string> inodes(std::initializer_list<std::string> paths) {
    std::set<std::string> result;
    for (const auto& path : paths)
        result.insert(std::to_string(inodeOf(path)));
    return result;
}

struct Corpus {
    TempDir dir;
    GroupSet truth;
    // Number of distinct files that reach the hashing stage, near misses included. Tests set their
    // hashing cap at or just below it.
    std::size_t candidates = 0;

    // Writes every file before computing the expected groups, since those are read back from disk
    // as inodes. Adding or removing an entry here also changes the candidate count and the walk
    // caps used by the limit tests.
    Corpus() {
        // Three copies of a small file in three folders.
        const std::string a1 = testing::writePattern(dir / "a/one.bin", 20'000, 1);
        const std::string a2 = testing::writePattern(dir / "b/two.bin", 20'000, 1);
        const std::string a3 = testing::writePattern(dir / "c/three.bin", 20'000, 1);
        // Two copies of a larger file, a hard link to one of them, and near misses that
        // differ only in the last byte or only in the middle.
        std::string big = testing::patternBytes(300'000, 2);
        const std::string b1 = testing::writeFileAt(dir / "big/original.dat", big);
        const std::string b2 = testing::writeFileAt(dir / "big/backup.dat", big);
        fs::create_hard_link(b1, dir / "big/zz-link.dat");
        std::string lastByte = big;
        // XOR with a nonzero constant changes the byte whatever its value was. The file stays
        // 300,000 bytes long, so neither its size nor its leading bytes tell it apart from the
        // original.
        lastByte.back() = static_cast<char>(lastByte.back() ^ 0x5a);
        testing::writeFileAt(dir / "big/last-byte.dat", lastByte);
        std::string middle = big;
        middle[150'000] = static_cast<char>(middle[150'000] ^ 0x5a);
        testing::writeFileAt(dir / "big/middle.dat", middle);
        // A file with a long run of zeros, a sparse copy and a dense copy.
        std::string holey = testing::patternBytes(64 * 1024, 3) + std::string(1 << 20, '\0') +
                            testing::patternBytes(64 * 1024, 4);
        // Each of these three files is 65,536 + 1,048,576 + 65,536 = 1,179,648 bytes long. Only
        // the number of blocks they occupy differs.
        const std::string s1 = testing::writeFileAt(dir / "sparse/dense.img", holey);
        const std::string s2 = testing::writeSparseCopy(s1, dir / "sparse/sparse.img");
        const std::string s3 = testing::writeFileAt(dir / "sparse/dense2.img", holey);
        // Identical files below the smallest candidate size never group.
        testing::writePattern(dir / "small/x.bin", 10'000, 5);
        testing::writePattern(dir / "small/y.bin", 10'000, 5);
        // The hard link has the inode of b1, so the second group holds whichever of the two names
        // the scan reports.
        truth = {inodes({a1, a2, a3}), inodes({b1, b2}), inodes({s1, s2, s3})};
        candidates = 3 + 4 + 3;  // the hard link is taken once
        // Confirms that the copy really has holes. Without them the third group would only compare
        // dense files with each other.
        EXPECT_LT(testing::allocatedBytesOf(s2), testing::allocatedBytesOf(s1));
    }

    // Makes a fresh task over the same tree. The default token is created anew on each call, so
    // cancelling one task's token does not affect a later task.
    ExactDuplicatesScanTask task(
        ExactDuplicatesLimits limits = {},
        ClutterCancellationTokenPtr token = ClutterCancellationToken::make(),
        bool recursive = true) const {
        return ExactDuplicatesScanTask({FileURL(dir.path(), true), recursive}, std::move(token),
                                       limits);
    }
};

TEST(ExactDuplicatesScanTask, FindsExactlyTheTrueGroups) {
    Corpus corpus;
    const auto first = corpus.task().scanGroups({});
    EXPECT_FALSE(first.truncated);
    EXPECT_EQ(exactGroups(first), corpus.truth);
    // The same tree gives the same groups, members in the same order.
    const auto second = corpus.task().scanGroups({});
    // The sizes are asserted, not just expected, because the loops below index both results in
    // step and would run past the shorter one.
    ASSERT_EQ(first.groups.size(), second.groups.size());
    for (std::size_t i = 0; i < first.groups.size(); ++i) {
        ASSERT_EQ(first.groups[i].items.size(), second.groups[i].items.size());
        for (std::size_t j = 0; j < first.groups[i].items.size(); ++j)
            EXPECT_EQ(first.groups[i].items[j].url, second.groups[i].items[j].url);
        EXPECT_EQ(first.groups[i].retainedItemID, second.groups[i].retainedItemID);
    }
}

TEST(ExactDuplicatesScanTask, CopiesWithOtherNamesAreKeptAndFreeNothing) {
    // The second folder lies outside the scanned root. A link placed there is never met by the
    // walk and shows only in the file's link count.
    TempDir dir, elsewhere;
    const std::string bytes = testing::patternBytes(40'000, 7);
    const std::string single = testing::writeFileAt(dir / "a/one.bin", bytes);
    const std::string twice = testing::writeFileAt(dir / "b/two-names.bin", bytes);
    // Creating a hard link does not create its parent folder, so the folder must exist first.
    fs::create_directories(dir / "z");
    fs::create_hard_link(twice, dir / "z/second name.bin");
    const std::string outside = testing::writeFileAt(dir / "c/outside-name.bin", bytes);
    fs::create_hard_link(outside, elsewhere / "kept.bin");
    const auto when = fs::last_write_time(single);
    for (const std::string& path : {twice, outside})
        fs::last_write_time(path, when);  // the dates leave the choice open

    const auto result =
        ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
            .scanGroups({});
    // One member per file: a second name is never offered as a copy.
    EXPECT_EQ(exactGroups(result), GroupSet{inodes({single, twice, outside})});
    ASSERT_EQ(result.groups.size(), 1u);
    const ClutterDuplicateGroup& group = result.groups.front();
    ASSERT_TRUE(group.retainedItem());
    EXPECT_EQ(group.retainedItem()->url.path(), twice);  // over the shorter "one.bin"
    EXPECT_EQ(group.retainedItem()->linkCount, 2u);
    // Removing one.bin frees its blocks; removing outside-name.bin frees nothing.
    EXPECT_EQ(group.reclaimableBytes(), testing::allocatedBytesOf(single));

    // Keyed by path, this also catches "z/second name.bin" being listed as an item, which the
    // inode comparison above cannot see because it shares an inode with the kept file.
    std::map<std::string, std::uint64_t> names;
    for (const ScanItem& item : ExactDuplicatesScanTask::makeScanItems(result.groups))
        names[item.url.path()] = item.linkCount;
    EXPECT_EQ(names, (std::map<std::string, std::uint64_t>{{single, 1}, {twice, 2}, {outside, 2}}));
}

TEST(ExactDuplicatesScanTask, ACapOnHashedFilesMarksTheResultPartial) {
    Corpus corpus;
    ExactDuplicatesLimits limits;
    // The corpus yields 10 candidates, so a cap of 9 leaves out exactly one, the smallest overrun
    // that must be reported.
    limits.maxFilesToHash = corpus.candidates - 1;
    std::mutex mutex;
    std::vector<std::string> messages;
    const auto result = corpus.task(limits).scanGroups([&](const std::string& text) {
        // The lock lets the callback be called from more than one thread. Progress text such as a
        // file path is dropped; only notices in parentheses are collected.
        std::lock_guard lock(mutex);
        if (text.starts_with("("))
            messages.push_back(text);
    });
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(messages, (std::vector<std::string>{"(Exact duplicate scan reached its limit; "
                                                  "returning partial results)"}));
    // The cap is inclusive: 10 files under a cap of 10 is a complete result.
    limits.maxFilesToHash = corpus.candidates;
    EXPECT_FALSE(corpus.task(limits).scanGroups({}).truncated);
}

// Like exactGroups but by path, for tests where it matters which of several identical files were
// chosen.
std::set<std::set<std::string>> exactPaths(const ExactDuplicatesResult& result) {
    std::set<std::set<std::string>> groups;
    for (const auto& group : result.groups) {
        std::set<std::string> members;
        for (const auto& item : group.items)
            members.insert(item.url.path());
        if (group.kind == ClutterDuplicateKind::exact)
            groups.insert(members);
    }
    return groups;
}

TEST(ExactDuplicatesScanTask, OneSizeRuleAdmitsAndComparesByLogicalBytes) {
    TempDir dir;
    // 15,000 bytes fill 16 KiB on disk but are below the smallest size: never candidates.
    testing::writePattern(dir / "small/a.bin", 15'000, 1);
    testing::writePattern(dir / "small/b.bin", 15'000, 1);
    // 20,096 bytes held in fewer blocks than 16 KiB: candidates all the same.
    const std::string dense = testing::writeFileAt(
        dir / "sparse/dense.tmp", testing::patternBytes(4096, 2) + std::string(16'000, '\0'));
    const std::string a = testing::writeSparseCopy(dense, dir / "sparse/a.img");
    const std::string b = testing::writeSparseCopy(dense, dir / "sparse/b.img");
    // The dense source has the same bytes as its two copies and would join their group, so it goes
    // once both are made.
    fs::remove(dense);
    // Precondition for the whole test: if the copy took 16 KiB or more, the result could not show
    // whether logical or allocated size decides.
    ASSERT_LT(testing::allocatedBytesOf(a), 16'384);

    // Has to be alive before the scan starts in order to collect its trace lines.
    platform::ScopedTraceCapture capture;
    const auto result =
        ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
            .scanGroups({});
    EXPECT_EQ(exactPaths(result), (std::set<std::set<std::string>>{{a, b}}));
    bool counted = false;
    // One matching line is enough. The count of 2 files shows that the two 15,000-byte files were
    // left out before sizes were grouped, not discarded later.
    for (const std::string& line : capture.lines())
        counted |= line.starts_with("clutter.exactdup.size ") &&
                   line.ends_with(" files=2 uniqueSizes=1 candidateGroups=1");
    EXPECT_TRUE(counted);
}

TEST(ExactDuplicatesScanTask, TheCapKeepsTheLargestFilesTiesByPath) {
    TempDir dir;
    // The largest files sit in the folders that sort last. Taking the first four files in path
    // order would pick the 20,000-byte pair and miss these.
    const std::string big1 = testing::writePattern(dir / "z/big1.bin", 40'000, 1);
    const std::string big2 = testing::writePattern(dir / "y/big2.bin", 40'000, 1);
    const std::string mid1 = testing::writePattern(dir / "b/mid.bin", 30'000, 2);
    const std::string mid2 = testing::writePattern(dir / "c/mid.bin", 30'000, 2);
    testing::writePattern(dir / "d/mid.bin", 30'000, 2);
    testing::writePattern(dir / "a/small1.bin", 20'000, 3);
    testing::writePattern(dir / "a/small2.bin", 20'000, 3);
    ExactDuplicatesLimits limits;
    // Seven files compete for four places. The two of 40,000 bytes take two, and the three of
    // 30,000 bytes tie for the rest, so "b" and "c" win over "d". The scan runs twice to show that
    // the choice is repeatable.
    limits.maxFilesToHash = 4;
    for (int run = 0; run < 2; ++run) {
        const auto result = ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                    ClutterCancellationToken::make(), limits)
                                .scanGroups({});
        EXPECT_TRUE(result.truncated);
        EXPECT_EQ(exactPaths(result),
                  (std::set<std::set<std::string>>{{big1, big2}, {mid1, mid2}}));
    }
}

// Runs the scan once, returns only the notices in parentheses and overwrites the result argument
// with the outcome.
std::vector<std::string> partialMessages(const ExactDuplicatesScanTask& task,
                                         ExactDuplicatesResult& result) {
    std::mutex mutex;
    std::vector<std::string> messages;
    result = task.scanGroups([&](const std::string& text) {
        std::lock_guard lock(mutex);
        if (text.starts_with("("))
            messages.push_back(text);
    });
    return messages;
}

TEST(ExactDuplicatesScanTask, AWalkCutShortByAnyLimitMarksTheResultPartial) {
    Corpus corpus;
    const std::vector<std::string> said = {
        "(Exact duplicate scan reached its limit; returning partial results)"};
    // One row per way of stopping early. With a cap of 18 all three groups still have two members,
    // so only the flag and the notice reveal the cut. A negative time budget is spent before the
    // walk begins. In the last row the walk finds two equal files but only one may be hashed, so
    // no pair remains, and two limits reached still give one notice.
    struct Case {
        const char* name;
        std::int64_t walkEntryCap;
        double timeBudget;
        std::size_t maxFilesToHash;
        bool partial;
        std::size_t groups;
    };
    // The corpus has 19 entries: a cap of 19 handles them all, 18 misses the last one
    // ("small/y.bin"), 4 reaches only "a", "a/one.bin", "b" and "b/two.bin".
    for (const Case& c : {
             Case{"whole walk", 19, 180.0, 50'000, false, 3},
             Case{"cut before the last entry", 18, 180.0, 50'000, true, 3},
             Case{"cut early", 4, 180.0, 50'000, true, 1},
             Case{"deadline passed", 200'000, -1.0, 50'000, true, 0},
             Case{"walk and hashing caps, said once", 4, 180.0, 1, true, 0},
         }) {
        SCOPED_TRACE(c.name);
        ExactDuplicatesLimits limits;
        limits.walkEntryCap = c.walkEntryCap;
        limits.timeBudget = std::chrono::duration<double>(c.timeBudget);
        limits.maxFilesToHash = c.maxFilesToHash;
        ExactDuplicatesResult result;
        const auto messages = partialMessages(corpus.task(limits), result);
        EXPECT_EQ(result.truncated, c.partial);
        EXPECT_EQ(messages, c.partial ? said : std::vector<std::string>{});
        EXPECT_EQ(exactGroups(result).size(), c.groups);
    }
}

TEST(ExactDuplicatesScanTask, CancellationEndsTheRunWithNoGroups) {
    Corpus corpus;
    auto token = ClutterCancellationToken::make();
    token->cancel();
    EXPECT_THROW(corpus.task({}, token).scanGroups({}), CancellationError);

    // Here the token is cancelled from inside the callback, in the middle of a run. This relies on
    // the scan reporting something even for 19 entries, far fewer than the 200 between walk
    // reports.
    auto late = ClutterCancellationToken::make();
    EXPECT_THROW(corpus.task({}, late).scanGroups([&](const std::string&) { late->cancel(); }),
                 CancellationError);
}

TEST(ExactDuplicatesScanTask, DeveloperFilesStayOutUnlessTheyHoldUserContent) {
    TempDir dir;
    // Puts the same bytes under one name in two folders. Each call below uses a different length,
    // so files of different names can never group together.
    const auto pair = [&](const std::string& name, const std::string& bytes) {
        testing::writeFileAt(dir / ("one/" + name), bytes);
        testing::writeFileAt(dir / ("two/" + name), bytes);
    };
    pair("app.min.css", testing::patternBytes(20'000, 1));
    pair("style.css", testing::patternBytes(20'001, 1));
    std::string stream = testing::patternBytes(20'002, 2);
    // Puts the sync byte of an MPEG transport stream at the start of two successive 188-byte
    // packets. It sets this file apart from "code.ts", which has the same extension but is
    // expected to stay out.
    stream[0] = stream[188] = 0x47;
    pair("clip.ts", stream);
    pair("code.ts", std::string(20'003, 'x'));
    pair("lib.rs", testing::patternBytes(20'004, 3));
    const auto result =
        ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
            .scanGroups({});
    std::set<std::string> names;
    // Both members of a pair share a file name, so the first one stands for the group.
    for (const auto& group : result.groups)
        names.insert(group.items[0].url.lastPathComponent());
    EXPECT_EQ(names, (std::set<std::string>{"clip.ts", "style.css"}));
}

TEST(ExactDuplicatesScanTask, ProgressEveryTwoHundredEntriesAndDirectScopes) {
    // The 450 names are padded to three digits so that path order matches number order: the 200th
    // entry is f199 and the 400th is f399. They sort before "sub" and "top", and at one byte each
    // they are too small to group despite being identical.
    TempDir dir;
    for (int i = 0; i < 450; ++i)
        dir.write("f" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i), "x");
    testing::writePattern(dir / "sub/deep.bin", 20'000, 9);
    testing::writePattern(dir / "top.bin", 20'000, 9);
    testing::writePattern(dir / "top2.bin", 20'000, 9);
    std::vector<std::string> progress;
    const auto recursive =
        ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, ClutterCancellationToken::make())
            .scanGroups([&](const std::string& path) { progress.push_back(path); });
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress[0], dir / "f199");
    EXPECT_EQ(progress[1], dir / "f399");
    ASSERT_EQ(recursive.groups.size(), 1u);
    EXPECT_EQ(recursive.groups[0].items.size(), 3u);

    // Without recursion "sub/deep.bin" is out of scope, which leaves the two files at the top
    // level.
    const auto direct = ExactDuplicatesScanTask({FileURL(dir.path(), true), false},
                                                ClutterCancellationToken::make())
                            .scanGroups({});
    ASSERT_EQ(direct.groups.size(), 1u);
    EXPECT_EQ(direct.groups[0].items.size(), 2u);
    // A root that does not exist gives an empty result, not an exception.
    EXPECT_TRUE(ExactDuplicatesScanTask({FileURL(dir / "missing", true), true},
                                        ClutterCancellationToken::make())
                    .scanGroups({})
                    .groups.empty());
}

// Builds a group in memory with paths that need not exist. The first item becomes the kept copy,
// so sizes must not be empty. Groups made with the same first byte share their hash and item paths
// and differ in id, kind and sizes.
ClutterDuplicateGroup syntheticGroup(ClutterDuplicateKind kind, std::vector<std::int64_t> sizes,
                                     std::uint8_t firstByte) {
    ClutterDuplicateGroup group;
    group.id = platform::Uuid::random();
    group.kind = kind;
    group.contentHash[0] = firstByte;
    group.contentHash[1] = 0xff;
    group.contentHash[3] = 0x10;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ClutterDuplicateItem item;
        item.url = FileURL("/g" + std::to_string(firstByte) + "/" + std::to_string(i));
        item.id = item.url;
        item.size = sizes[i];
        group.items.push_back(item);
    }
    group.retainedItemID = group.items[0].url;
    return group;
}

TEST(ExactDuplicatesScanTask, ScanItemsByReclaimableBytesWithKeysThatNeverMergeGroups) {
    // Reclaimable bytes leave out the kept first item: 1 + 2 = 3 here, 2 + 3 = 5 for the next
    // group and 9 for the suspicious one. All three share one hash, so their keys must differ in
    // something else.
    const auto three = syntheticGroup(ClutterDuplicateKind::exact, {3, 1, 2}, 0x0a);
    const auto five = syntheticGroup(ClutterDuplicateKind::exact, {5, 2, 3}, 0x0a);
    const auto suspicious = syntheticGroup(ClutterDuplicateKind::suspicious, {9, 9}, 0x0a);
    const auto items = ExactDuplicatesScanTask::makeScanItems({three, five, suspicious});
    // Items 0 and 1 are the suspicious group, 2 to 4 the group that frees 5 bytes, and 5 to 7 the
    // one that frees 3. After the kept copy the rest run from largest to smallest.
    ASSERT_EQ(items.size(), 8u);
    // Suspicious first (9 bytes), then 5, then 3; the kept copy first in each.
    EXPECT_EQ(items[0].subCategory->substr(0, 11), "s_0aff0010-");
    EXPECT_FALSE(items[0].isDefaultSelected);
    // The extra copy in a suspicious group is not preselected either, unlike the extra copy of an
    // exact group at index 3.
    EXPECT_FALSE(items[1].isDefaultSelected);
    EXPECT_EQ(items[2].url, five.items[0].url);
    EXPECT_FALSE(items[2].isDefaultSelected);
    EXPECT_EQ(items[3].size, 3);
    EXPECT_TRUE(items[3].isDefaultSelected);
    EXPECT_EQ(items[4].size, 2);
    EXPECT_EQ(items[5].url, three.items[0].url);
    EXPECT_EQ(items[6].size, 2);
    EXPECT_EQ(items[2].subCategory->substr(0, 9), "0aff0010-");
    // Equal leading hash bytes, distinct groups: distinct keys.
    EXPECT_NE(items[2].subCategory, items[5].subCategory);
    EXPECT_EQ(items[0].group, "Exact Duplicates");
}

}  // namespace
}  // namespace brivane
