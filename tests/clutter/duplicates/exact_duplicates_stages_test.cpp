// The stages of the exact-duplicates search: which files each stage reads, what it
// does with files that change under it, and how it leaves the page cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/duplicate_stage_reads.h"
#include "clutter/duplicates/exact_duplicates_scan_task.h"
#include "clutter/model/cancellation_error.h"
#include "platform/core/trace.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using platform::FileURL;
using testing::TempDir;
namespace fs = std::filesystem;

ExactDuplicatesScanTask taskFor(const TempDir& dir, ExactDuplicatesLimits limits = {}) {
    return ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                   ClutterCancellationToken::make(), limits);
}

// The exact groups as sets of file names.
std::set<std::set<std::string>> exactNames(const ExactDuplicatesResult& result) {
    std::set<std::set<std::string>> groups;
    for (const auto& group : result.groups) {
        if (group.kind != ClutterDuplicateKind::exact)
            continue;
        std::set<std::string> names;
        for (const auto& item : group.items)
            names.insert(item.url.lastPathComponent());
        groups.insert(names);
    }
    return groups;
}

// The default readers and a single one: a scan finds the same groups with either.
std::vector<ExactDuplicatesLimits> readerCounts() {
    ExactDuplicatesLimits oneReader;
    oneReader.readers = 1;
    return {ExactDuplicatesLimits{}, oneReader};
}

// `count` copies of `bytes`, named prefix0.bin, prefix1.bin, ...; returns their names.
std::set<std::string> writeCopies(const TempDir& dir, const std::string& prefix, int count,
                                  const std::string& bytes) {
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i) + ".bin";
        testing::writeFileAt(dir / name, bytes);
        names.insert(name);
    }
    return names;
}

std::string traceLine(const platform::ScopedTraceCapture& capture, std::string_view event) {
    for (const std::string& line : capture.lines()) {
        if (line.starts_with(std::string(event) + " "))
            return line;
    }
    return {};
}

bool traced(const platform::ScopedTraceCapture& capture, std::string_view text) {
    for (const std::string& line : capture.lines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string withByte(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    return bytes;
}

// Every page out of the cache, as after a reboot; nothing is given back.
class ColdPageCache final : public platform::PageCache {
  public:
    std::optional<std::vector<platform::PageRange>> uncachedPages(
        int, std::int64_t length) const override {
        return std::vector<platform::PageRange>{{0, (length + 4095) / 4096 * 4096}};
    }
    void release(int, const platform::PageRange&) const override {}
};

// Over cached files the first read is one block of every file; over files out of the
// cache it is the whole head of a large one, as a trip to the disk costs about the same
// for either and the comparison then finds the head in the cache.
TEST(ExactDuplicatesStages, EachStageReadsOnlyWhatStillSharesAKey) {
    TempDir dir;
    testing::writePattern(dir / "unique.bin", 50'000, 1);  // a size nobody shares: never read
    // Up to 128 KiB, files that share a size are compared whole at once.
    // Equal sizes, different first blocks.
    testing::writePattern(dir / "p1.bin", 30'000, 2);
    testing::writePattern(dir / "p2.bin", 30'000, 3);
    // Equal first 4 KiB, different later.
    const std::string q = testing::patternBytes(30'001, 4);
    testing::writeFileAt(dir / "q1.bin", q);
    testing::writeFileAt(dir / "q2.bin", withByte(q, 20'000));
    // Larger files: equal sizes, different first blocks: never sampled.
    testing::writePattern(dir / "u1.bin", 300'002, 8);
    testing::writePattern(dir / "u2.bin", 300'002, 9);
    // Equal first 4 KiB, different further into the head: a first read of the whole head
    // tells them apart, one of a block leaves it to the comparison.
    const std::string h = testing::patternBytes(300'003, 10);
    testing::writeFileAt(dir / "h1.bin", h);
    testing::writeFileAt(dir / "h2.bin", withByte(h, 30'000));
    // Equal first block, head and tail, different middle: only the full read tells them
    // apart.
    const std::string r = testing::patternBytes(300'000, 5);
    testing::writeFileAt(dir / "r1.bin", r);
    testing::writeFileAt(dir / "r2.bin", withByte(r, 150'000));
    // Copies, large and small.
    testing::writePattern(dir / "s1.bin", 300'001, 6);
    testing::writePattern(dir / "s2.bin", 300'001, 6);
    testing::writePattern(dir / "t1.bin", 40'000, 7);
    testing::writePattern(dir / "t2.bin", 40'000, 7);

    const ColdPageCache coldCache;
    struct Case {
        const char* name;
        const platform::PageCache& cache;
        const char* block;
        const char* prefix;
        const char* hash;
    };
    const Case cases[] = {
        {"cached", platform::systemPageCache(),
         "clutter.exactdup.block hashed=8 uniqueBlocks=5 promotedGroups=3",
         "clutter.exactdup.prefix hashed=6 uniquePrefixes=3 promotedGroups=3",
         // p, q, t, h, r and s read whole, byte by byte: all but the s and t pairs each alone.
         "clutter.exactdup.hash hashed=12 uniqueHashes=10 dupGroups=2"},
        {"out of the cache", coldCache,
         "clutter.exactdup.block hashed=8 uniqueBlocks=6 promotedGroups=2",
         "clutter.exactdup.prefix hashed=4 uniquePrefixes=2 promotedGroups=2",
         "clutter.exactdup.hash hashed=10 uniqueHashes=8 dupGroups=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedTraceCapture capture;
        const auto result = ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                    ClutterCancellationToken::make(), {}, c.cache)
                                .scanGroups({});
        EXPECT_EQ(exactNames(result),
                  (std::set<std::set<std::string>>{{"s1.bin", "s2.bin"}, {"t1.bin", "t2.bin"}}));
        EXPECT_TRUE(traceLine(capture, "clutter.exactdup.size")
                        .ends_with(" files=15 uniqueSizes=8 candidateGroups=7"));
        EXPECT_EQ(traceLine(capture, "clutter.exactdup.block"), c.block);
        EXPECT_EQ(traceLine(capture, "clutter.exactdup.prefix"), c.prefix);
        EXPECT_EQ(traceLine(capture, "clutter.exactdup.hash"), c.hash);
    }
}

// Small files that share their size with more than one comparison's worth of others are
// sorted by a first block and their last block before any is read whole: unrelated files
// of a few sizes are then read 4 KiB each, a near copy that differs at the end sorted out
// by its last block, only the copies (and near copies that differ between the two blocks)
// read whole.
TEST(ExactDuplicatesStages, ManySmallFilesOfOneSizeAreSortedBeforeAnyIsReadWhole) {
    TempDir dir;
    for (int i = 0; i < 20; ++i)
        testing::writePattern(dir / ("other" + std::to_string(i) + ".bin"), 20'000,
                              static_cast<std::uint32_t>(100 + i));
    const std::string copy = testing::patternBytes(20'000, 1);
    testing::writeFileAt(dir / "copy1.bin", copy);
    testing::writeFileAt(dir / "copy2.bin", copy);
    testing::writeFileAt(dir / "near.bin", withByte(copy, 10'000));
    testing::writeFileAt(dir / "last.bin", withByte(copy, 19'999));
    platform::ScopedTraceCapture capture;
    const auto result = taskFor(dir).scanGroups({});
    EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{{"copy1.bin", "copy2.bin"}}));
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.block"),
              "clutter.exactdup.block hashed=24 uniqueBlocks=21 promotedGroups=1");
    // The last 4 KiB alone: the near copy that differs in the middle goes on with the
    // copies, rather than every copy being read a third of the way twice.
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.prefix"),
              "clutter.exactdup.prefix hashed=4 uniquePrefixes=2 promotedGroups=1");
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.hash"),
              "clutter.exactdup.hash hashed=3 uniqueHashes=2 dupGroups=1");
}

// Around the sample's bounds: each size has a copy and near copies that differ at one
// byte, in the head, the tail, or between them (for 131,073 bytes, the one byte the
// sample leaves out).
TEST(ExactDuplicatesStages, CopiesAreFoundAndNearCopiesToldApartWhateverByteDiffers) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> differAt;
    };
    const std::vector<Case> cases = {
        {131'072, {0, 70'000, 131'071}},
        {131'073, {4'096, 65'535, 65'536, 65'537, 131'072}},
        {200'000, {100, 30'000, 100'000, 134'463, 134'464, 199'999}},
        {1'500'000, {65'535, 65'536, 700'000, 1'434'464, 1'499'999}},
    };
    TempDir dir;
    std::set<std::set<std::string>> expected;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::string bytes = testing::patternBytes(cases[c].size, static_cast<int>(c + 1));
        const std::string prefix = "c" + std::to_string(c) + "-";
        testing::writeFileAt(dir / (prefix + "a.bin"), bytes);
        testing::writeFileAt(dir / (prefix + "b.bin"), bytes);
        expected.insert({prefix + "a.bin", prefix + "b.bin"});
        for (const std::size_t at : cases[c].differAt)
            testing::writeFileAt(dir / (prefix + "x" + std::to_string(at) + ".bin"),
                                 withByte(bytes, at));
    }
    for (const ExactDuplicatesLimits& limits : readerCounts())
        EXPECT_EQ(exactNames(taskFor(dir, limits).scanGroups({})), expected);
}

TEST(ExactDuplicatesStages, EqualBytesSplitARunIntoEveryClassOfCopies) {
    TempDir dir;
    // One size, one first block, one head and tail: only the middles tell them apart.
    // The first file by path has no copy, so its run is split by where and how the
    // others differ from it.
    const std::string x = testing::patternBytes(300'000, 1);
    const std::string y = withByte(x, 100'000);
    const std::string z = withByte(x, 200'000);
    testing::writeFileAt(dir / "0-alone.bin", z);
    for (const char* name : {"x1.bin", "x2.bin", "x3.bin"})
        testing::writeFileAt(dir / name, x);
    for (const char* name : {"y1.bin", "y2.bin"})
        testing::writeFileAt(dir / name, y);
    // More copies than one comparison takes.
    const std::string w = testing::patternBytes(40'000, 2);
    const std::set<std::string> ws = writeCopies(dir, "w", 10, w);
    for (const ExactDuplicatesLimits& limits : readerCounts()) {
        const auto result = taskFor(dir, limits).scanGroups({});
        EXPECT_EQ(exactNames(result),
                  (std::set<std::set<std::string>>{
                      {"x1.bin", "x2.bin", "x3.bin"}, {"y1.bin", "y2.bin"}, ws}));
        for (const auto& group : result.groups) {
            const std::string name = group.items.front().url.lastPathComponent();
            EXPECT_EQ(group.contentHash, platform::sha256(name[0] == 'x'   ? x
                                                          : name[0] == 'y' ? y
                                                                           : w))
                << name;
        }
    }
}

// Files that part from their run's first file late are compared again only from the
// piece in which they parted, the digest going on from the first file's: their groups'
// digests are those of their whole content, whichever piece they parted in and however
// many comparisons their run took.
TEST(ExactDuplicatesStages, ARunSplitLateGivesItsCopiesTheDigestsOfTheirWholeContent) {
    struct Case {
        std::size_t firstDiffersAt;  // the first file by path, from the others
        std::size_t yDiffersAt;      // the y copies, from the x copies
        int copies;                  // of each
    };
    const std::vector<Case> cases = {
        {300'000, 1'000'000, 2},
        {1'499'999, 1'499'998, 3},
        {600'000, 600'001, 5},  // more than one comparison takes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstDiffersAt);
        TempDir dir;
        const std::string x = testing::patternBytes(1'500'000, 3);
        const std::string y = withByte(x, c.yDiffersAt);
        testing::writeFileAt(dir / "0-first.bin", withByte(x, c.firstDiffersAt));
        const std::set<std::string> xs = writeCopies(dir, "x", c.copies, x);
        const std::set<std::string> ys = writeCopies(dir, "y", c.copies, y);
        for (const ExactDuplicatesLimits& limits : readerCounts()) {
            const auto result = taskFor(dir, limits).scanGroups({});
            EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{xs, ys}));
            for (const auto& group : result.groups) {
                const std::string name = group.items.front().url.lastPathComponent();
                EXPECT_EQ(group.contentHash, platform::sha256(name[0] == 'x' ? x : y)) << name;
            }
        }
    }
}

// Bytes this process has had from read calls so far.
std::int64_t bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// A file that parts from its run's first file is read no further in that comparison: the
// next round reads its rest, once, with the files alike to it where they parted, and a
// file alike to none is not read on. So a run split twice over reads little more than each
// file once, where reading every parted file to its end for a key of its rest, and again
// in the next round, read most of it twice. Files that parted together at one byte and
// are equal to the end of that step go on from there, the step not read again: each byte
// of the copies is read once, and the whole scan reads less than the corpus.
TEST(ExactDuplicatesStages, AFileThatPartsIsReadOnFromThereOnceAndOnlyWithItsLikes) {
    TempDir dir;
    constexpr std::size_t kSize = 2'000'000;
    const std::string x = testing::patternBytes(kSize, 4);
    const std::string y = withByte(x, 1'400'000);
    testing::writeFileAt(dir / "0-first.bin", withByte(x, 300'000));
    testing::writeFileAt(dir / "1-alone.bin", withByte(x, 700'000));
    const std::set<std::string> xs = writeCopies(dir, "x", 3, x);
    const std::set<std::string> ys = writeCopies(dir, "y", 3, y);
    const std::int64_t corpus = 8 * static_cast<std::int64_t>(kSize);
    for (const ExactDuplicatesLimits& limits : readerCounts()) {
        const std::int64_t before = bytesReadByProcess();
        const auto result = taskFor(dir, limits).scanGroups({});
        const std::int64_t read = bytesReadByProcess() - before;
        EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{xs, ys}));
        for (const auto& group : result.groups) {
            const std::string name = group.items.front().url.lastPathComponent();
            EXPECT_EQ(group.contentHash, platform::sha256(name[0] == 'x' ? x : y)) << name;
        }
        EXPECT_GT(read, 6 * static_cast<std::int64_t>(kSize));
        EXPECT_LT(read, corpus);
    }
}

void evict(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Files that part from their run's first file at one byte and are equal to each other to
// the end of that step go on from there with a digest of their own bytes, also when that
// step is the file's last; files that part at one byte but differ later in that step, or
// that parted in different comparisons of one run, go on from where they parted. Every
// group is found with the digest of its content, read from the cache or past it.
TEST(ExactDuplicatesStages, FilesThatPartTogetherGoOnFromTheEndOfThatStep) {
    struct Case {
        const char* name;
        std::size_t size, firstDiffersAt, yDiffersAt;
        int xCopies;
    };
    const Case cases[] = {
        {"one class to the end of the file", 300'000, 299'000, 0, 3},
        {"one class that splits later", 700'000, 300'000, 600'000, 3},
        {"two classes in one step", 700'000, 300'000, 310'000, 3},
        {"one class over two comparisons", 700'000, 300'000, 600'000, 8},
    };
    for (const bool cold : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cold ? " cold" : " cached"));
            TempDir dir;
            const std::string x = testing::patternBytes(c.size, 7);
            const std::string y = c.yDiffersAt ? withByte(x, c.yDiffersAt) : std::string();
            testing::writeFileAt(dir / "0-first.bin", withByte(x, c.firstDiffersAt));
            const std::set<std::string> xs = writeCopies(dir, "x", c.xCopies, x);
            std::set<std::set<std::string>> expected{xs};
            if (!y.empty())
                expected.insert(writeCopies(dir, "y", 3, y));
            for (const ExactDuplicatesLimits& limits : readerCounts()) {
                if (cold) {
                    for (const auto& entry : fs::directory_iterator(dir.path()))
                        evict(entry.path());
                }
                const auto result = taskFor(dir, limits).scanGroups({});
                EXPECT_EQ(exactNames(result), expected);
                for (const auto& group : result.groups) {
                    const std::string name = group.items.front().url.lastPathComponent();
                    EXPECT_EQ(group.contentHash, platform::sha256(name[0] == 'x' ? x : y)) << name;
                }
            }
        }
    }
}

// Copies of each other that differ from their run's first file meet again as one class
// however the comparisons that found them read: here one of them reads beside another
// run's file, in pieces as long as that file when it is long enough to pair with (64 KiB,
// or over cached files any whole block when a step would otherwise hash 128 KiB alone),
// and the other reads whole.
TEST(ExactDuplicatesStages, CopiesOfEachOtherStayOneClassWhateverPiecesTheyWereReadIn) {
    struct Case {
        std::size_t otherRunSize, copySize, differAt;
    };
    const Case cases[] = {
        {20'000, 100'000, 60'000}, {70'000, 100'000, 60'000}, {20'000, 400'000, 200'000}};
    for (const bool cold : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.otherRunSize) + " beside " + std::to_string(c.copySize) +
                         (cold ? " cold" : " cached"));
            TempDir dir;
            // Made first, so (in inode order) its run is compared first, beside the next one.
            for (const char* name : {"p1.bin", "p2.bin"})
                testing::writePattern(dir / name, c.otherRunSize, 1);
            const std::string copy = testing::patternBytes(c.copySize, 2);
            testing::writeFileAt(dir / "a.bin", withByte(copy, c.differAt));
            const std::set<std::string> cs = writeCopies(dir, "c", 10, copy);
            for (const ExactDuplicatesLimits& limits : readerCounts()) {
                if (cold) {
                    for (const auto& entry : fs::directory_iterator(dir.path()))
                        evict(entry.path());
                }
                const auto result = taskFor(dir, limits).scanGroups({});
                EXPECT_EQ(exactNames(result),
                          (std::set<std::set<std::string>>{{"p1.bin", "p2.bin"}, cs}));
            }
        }
    }
}

// The reader threads of every stage and scan take their chunk buffers from one pool and
// give them back: two scans at once, each ending and freeing what is left while the
// other still reads, find their own groups.
TEST(ExactDuplicatesStages, ScansAtOnceShareNoBuffersTheyStillRead) {
    TempDir first, second;
    std::set<std::set<std::string>> expected[2];
    for (int d = 0; d < 2; ++d) {
        const TempDir& dir = d == 0 ? first : second;
        for (int g = 0; g < 6; ++g) {
            // Files of either size path: compared whole at once, and sampled first.
            const std::size_t size = (g % 2 ? 40'000 : 600'000) + static_cast<std::size_t>(g);
            const std::string bytes = testing::patternBytes(size, 10 * d + g);
            const std::string a = std::to_string(g) + "a.bin", b = std::to_string(g) + "b.bin";
            testing::writeFileAt(dir / a, bytes);
            testing::writeFileAt(dir / b, bytes);
            testing::writeFileAt(dir / (std::to_string(g) + "x.bin"), withByte(bytes, size / 2));
            expected[d].insert({a, b});
        }
    }
    for (int round = 0; round < 3; ++round) {
        ExactDuplicatesResult results[2];
        std::thread other([&] { results[1] = taskFor(second).scanGroups({}); });
        results[0] = taskFor(first).scanGroups({});
        other.join();
        EXPECT_EQ(exactNames(results[0]), expected[0]);
        EXPECT_EQ(exactNames(results[1]), expected[1]);
    }
}

TEST(ExactDuplicatesStages, ACopyOfTheRepresentativeBeyondItsFirstComparisonKeepsItsDigest) {
    // The first file by path, its copy last, and seven others between them: the copy is
    // compared apart from the seven, which are all different from the first file.
    TempDir dir;
    const std::string a = testing::patternBytes(50'000, 1);
    const std::string b = withByte(a, 40'000);
    testing::writeFileAt(dir / "a.bin", a);
    std::set<std::string> bs;
    for (int i = 1; i <= 7; ++i) {
        bs.insert("b" + std::to_string(i) + ".bin");
        testing::writeFileAt(dir / ("b" + std::to_string(i) + ".bin"), b);
    }
    testing::writeFileAt(dir / "c.bin", a);
    const auto result = taskFor(dir).scanGroups({});
    EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{{"a.bin", "c.bin"}, bs}));
    for (const auto& group : result.groups) {
        const bool isA = group.items.front().url.lastPathComponent() == "a.bin";
        EXPECT_EQ(group.contentHash, platform::sha256(isA ? a : b));
    }
}

TEST(ExactDuplicatesStages, HardLinksAreOneFileNotCopies) {
    TempDir dir;
    const std::string original = testing::writePattern(dir / "a/original.bin", 200'000, 1);
    for (const char* link : {"b/link.bin", "c/link.bin"}) {
        fs::create_directories(fs::path(dir / link).parent_path());
        fs::create_hard_link(original, dir / link);
    }
    EXPECT_TRUE(taskFor(dir).scanGroups({}).groups.empty());

    // A real copy joins the file once, by the first of its names in the walk.
    testing::writePattern(dir / "d/copy.bin", 200'000, 1);
    const auto result = taskFor(dir).scanGroups({});
    ASSERT_EQ(result.groups.size(), 1u);
    ASSERT_EQ(result.groups[0].items.size(), 2u);
    EXPECT_EQ(result.groups[0].items[0].url.path(), original);
    EXPECT_EQ(result.groups[0].items[1].url.path(), dir / "d/copy.bin");
}

struct Change {
    const char* name;
    int afterProgressText;  // 1: head read, 2: tail read, 3: read whole
    bool append;
    // Another file of the same bytes takes the path: a descriptor a stage kept still
    // reads the file the walk saw, which is no longer the one at the path.
    bool replace = false;
    // The change hits the file not read yet, the other one.
    bool other = false;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class ExactDuplicatesFileChanges : public ::testing::TestWithParam<Change> {};

// One reader reads the files one after another on the calling thread, and each stage
// reports the first file it read, so the change lands right after a given read.
TEST_P(ExactDuplicatesFileChanges, AFileWrittenDuringTheScanIsLeftOut) {
    const Change change = GetParam();
    TempDir dir;
    const std::string bytes = testing::patternBytes(300'000, 1);
    for (const char* name : {"a.bin", "b.bin"}) {
        testing::writeFileAt(dir / name, bytes);
        // An old date, so the write below gives a new one whatever the clock's grain.
        testing::setFileTimes(dir / name, testing::daysAgo(2), testing::daysAgo(2));
    }
    ExactDuplicatesLimits limits;
    limits.readers = 1;
    int texts = 0;
    std::string changed;
    platform::ScopedTraceCapture capture;
    const auto result = taskFor(dir, limits).scanGroups([&](const std::string& path) {
        if (++texts != change.afterProgressText)
            return;
        changed = path;
        if (change.other)
            changed = path == dir / "a.bin" ? dir / "b.bin" : dir / "a.bin";
        if (change.replace) {
            testing::writeFileAt(changed + ".new", bytes);
            fs::rename(changed + ".new", changed);
            return;
        }
        testing::writeFileAt(changed, change.append ? bytes + "more" : withByte(bytes, 150'000));
    });
    ASSERT_FALSE(changed.empty());
    EXPECT_TRUE(exactNames(result).empty());
    EXPECT_TRUE(traced(capture, "clutter.exactdup.changed path=" + changed + " "));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ExactDuplicatesFileChanges,
    ::testing::Values(Change{"AfterTheFirstBlock", 1, false}, Change{"AfterTheSample", 2, false},
                      Change{"AfterTheFullHash", 3, false},
                      Change{"GrownAfterTheFirstBlock", 1, true},
                      Change{"ReplacedAfterTheFirstBlock", 1, false, true},
                      Change{"ReplacedAfterTheSample", 2, false, true},
                      // Its first read takes the new file; the next
                      // stage finds it is not the one the walk saw.
                      Change{"ReplacedBeforeTheFirstBlock", 1, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The stages keep the descriptors of files that go on to the next one, and none once the
// scan has ended, however it ended.
TEST(ExactDuplicatesStages, AScanLeavesNoDescriptorOpen) {
    TempDir dir;
    for (int g = 0; g < 4; ++g) {
        const std::string bytes = testing::patternBytes(300'000 + static_cast<std::size_t>(g), g);
        writeCopies(dir, "g" + std::to_string(g) + "_", 3, bytes);
        testing::writeFileAt(dir / ("g" + std::to_string(g) + "_tail.bin"),
                             withByte(bytes, bytes.size() - 1));
    }
    const std::size_t before = openDescriptors();
    EXPECT_EQ(exactNames(taskFor(dir).scanGroups({})).size(), 4u);
    EXPECT_EQ(openDescriptors(), before);
    // Cancelled in each stage, once every reader has read a file.
    for (int stage = 1; stage <= 3; ++stage) {
        ExactDuplicatesLimits limits;
        limits.readers = 1;
        auto token = ClutterCancellationToken::make();
        int texts = 0;
        EXPECT_THROW(ExactDuplicatesScanTask({FileURL(dir.path(), true), true}, token, limits)
                         .scanGroups([&](const std::string&) {
                             if (++texts == stage)
                                 token->cancel();
                         }),
                     CancellationError)
            << stage;
        EXPECT_EQ(openDescriptors(), before) << stage;
    }
}

TEST(HeldFiles, HoldsNoMoreThanItsBudgetAndGivesEachBackOnce) {
    HeldFiles held(3, 2);
    const auto open = [] { return platform::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); };
    platform::UniqueFd first = open(), second = open(), third = open();
    const int thirdNumber = third.get();
    held.keep(0, std::move(first));
    held.keep(1, std::move(second));
    held.keep(2, std::move(third));  // past the budget: closed
    EXPECT_EQ(held.held(), 2u);
    EXPECT_EQ(::fcntl(thirdNumber, F_GETFD), -1);
    EXPECT_FALSE(held.take(2));
    EXPECT_TRUE(held.take(0));
    EXPECT_FALSE(held.take(0));
    EXPECT_EQ(held.held(), 1u);
    held.keep(2, open());  // room again
    EXPECT_TRUE(held.take(2));
    EXPECT_GT(heldFileBudget(), 0u);
}

TEST(ExactDuplicatesStages, AFileGoneBeforeItIsReadLeavesATraceLine) {
    TempDir dir;
    testing::writePattern(dir / "a.bin", 20'000, 1);
    testing::writePattern(dir / "b.bin", 20'000, 1);
    for (int i = 0; i < 198; ++i)
        dir.write("c" + std::to_string(1000 + i), "x");
    platform::ScopedTraceCapture capture;
    // The 200th entry of the walk comes after both copies.
    const auto result =
        taskFor(dir).scanGroups([&](const std::string&) { fs::remove(dir / "a.bin"); });
    EXPECT_TRUE(result.groups.empty());
    EXPECT_TRUE(traced(capture, "clutter.exactdup.changed path=" + (dir / "a.bin")));
}

// One flag a page: whether it is in the page cache.
std::vector<bool> residentPages(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((size + page - 1) / page);
    EXPECT_EQ(::mincore(map, size, flags.data()), 0);
    ::munmap(map, size);
    std::vector<bool> resident;
    for (const unsigned char flag : flags)
        resident.push_back((flag & 1) != 0);
    return resident;
}

// Whether any of the file's pages is in the page cache.
bool pagesResident(const std::string& path, std::size_t size) {
    const std::vector<bool> resident = residentPages(path, size);
    return std::find(resident.begin(), resident.end(), true) != resident.end();
}

// Leaves the file cached but for its first page: the cache may hold a file in pages
// larger than one, which lose none of their bytes to a request for less than all.
void cacheAllButTheFirstPage(const std::string& path) {
    evict(path);
    std::string bytes(1 << 20, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (off_t offset = 4096; ::pread(fd, bytes.data(), bytes.size(), offset) > 0;
         offset += static_cast<off_t>(bytes.size())) {
    }
    ::close(fd);
}

// Reads a scratch file as the scan reads a cold file, its head and then its tail, and says
// how the page cache answered where it did not cache exactly the pages read: a kernel or
// file system that reads ahead past a random read, caches in pieces larger than asked or
// keeps pages it was told to drop, or a machine short of memory that took them away.
// Exact page counts then tell nothing of the scan. Empty when the cache behaved.
std::string pageCacheMisbehaves(
    const std::string& scratch, std::size_t size,
    const std::function<std::vector<std::ptrdiff_t>(const std::vector<bool>&)>& parts) {
    testing::writePattern(scratch, size, 99);
    evict(scratch);
    if (pagesResident(scratch, size))
        return "this file system keeps its pages (tmpfs?)";
    const std::ptrdiff_t perPart = static_cast<std::ptrdiff_t>(64 * 1024 / ::sysconf(_SC_PAGESIZE));
    std::string buffer(64 * 1024, '\0');
    const int fd = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::string found;
    const auto expect = [&](const char* step, const std::vector<std::ptrdiff_t>& wanted) {
        const std::vector<std::ptrdiff_t> got = parts(residentPages(scratch, size));
        if (found.empty() && got != wanted) {
            found = std::string("a scratch file read ") + step + " left {";
            for (const std::ptrdiff_t count : got)
                found += std::to_string(count) + " ";
            found += "} pages of its head, middle and tail cached";
        }
    };
    (void)!::pread(fd, buffer.data(), buffer.size(), 0);
    expect("at its head", {perPart, 0, 0});
    ::posix_fadvise(fd, 0, 64 * 1024, POSIX_FADV_DONTNEED);
    (void)!::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(size - buffer.size()));
    expect("at its tail, its head dropped,", {0, 0, perPart});
    ::close(fd);
    fs::remove(scratch);
    return found;
}

// A cold file costs one trip to the disk for the head, one for the tail and one for the
// rest: the first read takes the whole head, and the next stage reads the tail alone.
// The scratch file before and after tells whether the page cache counts can show it.
TEST(ExactDuplicatesStages, AColdFileIsReadHeadFirstThenTailAlone) {
    TempDir dir;
    TempDir scratchDir;
    constexpr std::size_t kSize = 1 << 20;
    const std::string bytes = testing::patternBytes(kSize, 1);
    for (const char* name : {"a.bin", "b.bin"})
        evict(testing::writeFileAt(dir / name, bytes));
    evict(testing::writeFileAt(dir / "c.bin", withByte(bytes, kSize / 2)));
    if (pagesResident(dir / "a.bin", kSize))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t headPages = 64 * 1024 / page;
    const std::size_t tailFrom = (kSize - 64 * 1024) / page;
    // Which of the pages were cached: the head's, the tail's, and those between.
    const auto parts = [&](const std::vector<bool>& resident) {
        const auto count = [&](std::size_t from, std::size_t to) {
            return std::count(resident.begin() + static_cast<std::ptrdiff_t>(from),
                              resident.begin() + static_cast<std::ptrdiff_t>(to), true);
        };
        return std::vector<std::ptrdiff_t>{count(0, headPages), count(headPages, tailFrom),
                                           count(tailFrom, resident.size())};
    };
    const auto pagesPerPart = static_cast<std::ptrdiff_t>(headPages);
    if (const std::string odd = pageCacheMisbehaves(scratchDir / "scratch.bin", kSize, parts);
        !odd.empty())
        GTEST_SKIP() << "the page cache does not cache just what is read here: " << odd;

    // One reader, so the first progress text of each stage follows its first file's read.
    ExactDuplicatesLimits limits;
    limits.readers = 1;
    int texts = 0;
    std::string first;
    std::vector<std::ptrdiff_t> afterHead;
    std::vector<std::ptrdiff_t> afterTail;
    const auto result = taskFor(dir, limits).scanGroups([&](const std::string& path) {
        ++texts;
        if (texts == 1) {
            first = path;
            afterHead = parts(residentPages(path, kSize));
            // Out again: whatever brings the head back in read it a second time.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ::posix_fadvise(fd, 0, 64 * 1024, POSIX_FADV_DONTNEED);
            ::close(fd);
        } else if (texts == 2) {
            EXPECT_EQ(path, first);
            afterTail = parts(residentPages(path, kSize));
        }
    });
    EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{{"a.bin", "b.bin"}}));
    if (const std::string odd = pageCacheMisbehaves(scratchDir / "scratch.bin", kSize, parts);
        !odd.empty())
        GTEST_SKIP() << "the page cache stopped caching just what is read while the scan ran: "
                     << odd;
    EXPECT_EQ(afterHead, (std::vector<std::ptrdiff_t>{pagesPerPart, 0, 0}));
    EXPECT_EQ(afterTail, (std::vector<std::ptrdiff_t>{0, 0, pagesPerPart}));
}

TEST(ExactDuplicatesStages, TheScanGivesBackThePagesOfFilesNobodyHadCached) {
    TempDir dir;
    constexpr std::size_t kSize = 3 << 20;
    for (const char* name : {"cold1.bin", "cold2.bin", "warm1.bin", "warm2.bin"})
        testing::writePattern(dir / name, kSize, name[0]);
    testing::writePattern(dir / "small1.bin", 60'000, 9);
    testing::writePattern(dir / "small2.bin", 60'000, 9);
    // Alike but for a byte early on: the comparison stops short of their ends.
    const std::string early = testing::patternBytes(kSize + 1, 3);
    testing::writeFileAt(dir / "early1.bin", early);
    testing::writeFileAt(dir / "early2.bin", withByte(early, 300'000));
    for (const char* name :
         {"cold1.bin", "cold2.bin", "small1.bin", "small2.bin", "early1.bin", "early2.bin"})
        evict(dir / name);
    if (pagesResident(dir / "cold1.bin", kSize))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";
    std::string bytes(kSize, '\0');
    for (const char* name : {"warm1.bin", "warm2.bin"}) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::pread(fd, bytes.data(), kSize, 0), static_cast<ssize_t>(kSize));
        ::close(fd);
    }

    EXPECT_EQ(
        exactNames(taskFor(dir).scanGroups({})),
        (std::set<std::set<std::string>>{
            {"cold1.bin", "cold2.bin"}, {"small1.bin", "small2.bin"}, {"warm1.bin", "warm2.bin"}}));
    EXPECT_FALSE(pagesResident(dir / "cold1.bin", kSize));
    EXPECT_FALSE(pagesResident(dir / "cold2.bin", kSize));
    EXPECT_FALSE(pagesResident(dir / "small1.bin", 60'000));
    EXPECT_FALSE(pagesResident(dir / "early1.bin", kSize + 1));
    EXPECT_FALSE(pagesResident(dir / "early2.bin", kSize + 1));
    EXPECT_TRUE(pagesResident(dir / "warm1.bin", kSize));
    EXPECT_TRUE(pagesResident(dir / "warm2.bin", kSize));
}

ino_t inodeAt(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// The system's cache, noting each range the scan lets go, by file.
class RecordingPageCache final : public platform::PageCache {
  public:
    mutable std::mutex mutex;
    mutable std::map<ino_t, std::vector<platform::PageRange>> released;
    // What the first look at each file found out of the cache.
    mutable std::map<ino_t, std::vector<platform::PageRange>> firstLook;

    std::optional<std::vector<platform::PageRange>> uncachedPages(
        int fd, std::int64_t length) const override {
        auto pages = platform::systemPageCache().uncachedPages(fd, length);
        struct stat status {};
        ::fstat(fd, &status);
        std::lock_guard lock(mutex);
        if (pages)
            firstLook.try_emplace(status.st_ino, *pages);
        return pages;
    }
    void release(int fd, const platform::PageRange& range) const override {
        struct stat status {};
        ::fstat(fd, &status);
        {
            std::lock_guard lock(mutex);
            released[status.st_ino].push_back(range);
        }
        platform::systemPageCache().release(fd, range);
    }
};

TEST(ExactDuplicatesStages, TheScanGivesBackOnlyThePagesItBroughtIn) {
    // Every file cached but its first 4 KiB, as when another program uses it: the scan
    // reads the first page from the disk and gives that back, and leaves the rest, read
    // or not, to whoever cached it. Each pair leaves the search at another stage.
    TempDir dir;
    constexpr std::size_t kLarge = 3 << 20;
    const std::string large = testing::patternBytes(kLarge, 1);
    struct Pair {
        const char* stage;
        std::string first;
        std::string second;
    };
    const std::string small = testing::patternBytes(60'000, 2);
    const std::vector<Pair> pairs = {
        {"copies, read whole", large, large},
        {"first blocks differ", withByte(large, 10) + "h", large + "h"},
        {"tails differ", large + "tt", withByte(large + "tt", kLarge)},
        {"small copies, read whole", small, small},
    };
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (const std::string* bytes : {&pairs[i].first, &pairs[i].second}) {
            paths.push_back(testing::writeFileAt(
                dir / (std::to_string(i) + (bytes == &pairs[i].first ? "a.bin" : "b.bin")),
                *bytes));
            cacheAllButTheFirstPage(paths.back());
        }
    }
    if (residentPages(paths.front(), kLarge).front())
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";

    RecordingPageCache cache;
    EXPECT_EQ(exactNames(ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                 ClutterCancellationToken::make(), {}, cache)
                             .scanGroups({})),
              (std::set<std::set<std::string>>{{"0a.bin", "0b.bin"}, {"3a.bin", "3b.bin"}}));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(std::string(pairs[i / 2].stage) + ": " + paths[i]);
        // What the scan let go lies within what its first look found out of the cache:
        // the first page, unless the kernel reclaimed more of the file before the scan
        // looked (the suite's other processes churn the cache).
        const std::vector<platform::PageRange>& out = cache.firstLook[inodeAt(paths[i])];
        for (const platform::PageRange& range : cache.released[inodeAt(paths[i])]) {
            EXPECT_GE(range.offset, 0);
            EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                                    [&](const platform::PageRange& o) {
                                        return o.offset <= range.offset && range.end() <= o.end();
                                    }))
                << "released " << range.offset << "-" << range.end();
            if (out.size() == 1 && out.front().offset == 0 && out.front().end() == 4096) {
                EXPECT_LE(range.end(), 4096);
            }
        }
        // And the cache shows it: the first page out, the rest kept but for what the
        // kernel may reclaim on its own while the suite runs (a page or two, not the file).
        const std::vector<bool> resident = residentPages(paths[i], fs::file_size(paths[i]));
        EXPECT_FALSE(resident.front());
        EXPECT_LE(std::count(resident.begin() + 1, resident.end(), false),
                  static_cast<std::ptrdiff_t>(resident.size() / 8));
    }
}

// Answers for files by inode, as the test sets them, and notes what is released.
class FakePageCache final : public platform::PageCache {
  public:
    std::map<ino_t, std::optional<std::vector<platform::PageRange>>> uncached;
    mutable std::mutex mutex;
    mutable std::map<ino_t, std::vector<platform::PageRange>> released;

    std::optional<std::vector<platform::PageRange>> uncachedPages(int fd,
                                                                  std::int64_t) const override {
        return uncached.at(inodeOf(fd));
    }
    void release(int fd, const platform::PageRange& range) const override {
        std::lock_guard lock(mutex);
        released[inodeOf(fd)].push_back(range);
    }

  private:
    static ino_t inodeOf(int fd) {
        struct stat status {};
        ::fstat(fd, &status);
        return status.st_ino;
    }
};

TEST(ExactDuplicatesStages, PagesGoBackOnlyWhereTheCacheSaidTheyWereOut) {
    TempDir dir;
    const std::string bytes = testing::patternBytes(3 << 20, 1);
    const std::string known = testing::writeFileAt(dir / "known.bin", bytes);
    const std::string unknown = testing::writeFileAt(dir / "unknown.bin", bytes);
    const std::string inside = testing::writeFileAt(dir / "small/a.bin", bytes.substr(0, 50'000));
    const std::string allOut = testing::writeFileAt(dir / "small/b.bin", bytes.substr(0, 50'000));
    // Wholly out, larger than a sample, their tails not on a page's bound: one compared
    // past the cache, one large enough to be compared through it.
    const std::string wide = bytes.substr(0, 1 << 20) + "w";
    const std::string out1 = testing::writeFileAt(dir / "out/1.bin", wide);
    const std::string out2 = testing::writeFileAt(dir / "out/2.bin", wide);
    const std::string large = bytes + "l";
    const std::string big1 = testing::writeFileAt(dir / "big/3.bin", large);
    const std::string big2 = testing::writeFileAt(dir / "big/4.bin", large);
    FakePageCache cache;
    const std::vector<platform::PageRange> holes = {{0, 4096}, {1 << 20, 8192}};
    cache.uncached[inodeAt(known)] = holes;
    cache.uncached[inodeAt(unknown)] = std::nullopt;  // the system could not tell
    cache.uncached[inodeAt(inside)] = std::vector<platform::PageRange>{};
    cache.uncached[inodeAt(allOut)] = std::vector<platform::PageRange>{{0, 53'248}};
    const auto wholePages = static_cast<std::int64_t>((wide.size() + 4095) / 4096 * 4096);
    for (const std::string& path : {out1, out2})
        cache.uncached[inodeAt(path)] = std::vector<platform::PageRange>{{0, wholePages}};
    const auto largePages = static_cast<std::int64_t>((large.size() + 4095) / 4096 * 4096);
    for (const std::string& path : {big1, big2})
        cache.uncached[inodeAt(path)] = std::vector<platform::PageRange>{{0, largePages}};

    const auto result = ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                ClutterCancellationToken::make(), {}, cache)
                            .scanGroups({});
    EXPECT_EQ(exactNames(result).size(), 4u);
    // In order, neighbours joined: a range may go back in the pieces the reads took.
    const auto releasedOf = [&](const std::string& path) {
        std::vector<platform::PageRange> ranges = cache.released[inodeAt(path)];
        std::sort(ranges.begin(), ranges.end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        std::vector<platform::PageRange> joined;
        for (const platform::PageRange& range : ranges) {
            if (!joined.empty() && joined.back().end() == range.offset)
                joined.back().length += range.length;
            else
                joined.push_back(range);
        }
        return joined;
    };
    // Read whole, each chunk released as it goes: the holes and nothing else.
    EXPECT_EQ(releasedOf(known), holes);
    EXPECT_FALSE(cache.released.contains(inodeAt(unknown)));
    EXPECT_FALSE(cache.released.contains(inodeAt(inside)));
    // Wholly out, so read past the cache: nothing of the small file went through it, and
    // of the large ones only the head and the tail the sample stages read, in whole pages.
    EXPECT_FALSE(cache.released.contains(inodeAt(allOut)));
    const std::int64_t tailFrom = (static_cast<std::int64_t>(wide.size()) - 65'536) / 4096 * 4096;
    for (const std::string& path : {out1, out2}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(releasedOf(path), (std::vector<platform::PageRange>{
                                        {0, 65'536}, {tailFrom, wholePages - tailFrom}}));
    }
    // Compared through the cache: all of it went back, and nothing before its first page
    // (past its end no page is anyone else's).
    for (const std::string& path : {big1, big2}) {
        SCOPED_TRACE(path);
        const std::vector<platform::PageRange> released = releasedOf(path);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released.front().offset, 0);
        EXPECT_GE(released.front().end(), largePages);
    }
}

// A file none of whose pages were cached is read past the cache: only the bytes the
// sample stages read go through it, and they leave it again; no page of the rest is ever
// cached, so none needs giving back.
TEST(ExactDuplicatesStages, AFileNobodyHadCachedIsReadPastTheCache) {
    TempDir dir;
    constexpr std::size_t kSize = (1 << 20) + 5;
    static_assert(kSize <= kLargestComparedPastCache);
    const std::string bytes = testing::patternBytes(kSize, 4);
    std::vector<std::string> paths;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        paths.push_back(testing::writeFileAt(dir / name, bytes));
    // Near copies: alike but for a byte in the middle, and one small pair read whole.
    paths.push_back(testing::writeFileAt(dir / "near.bin", withByte(bytes, kSize / 2)));
    paths.push_back(testing::writePattern(dir / "small1.bin", 70'000, 5));
    paths.push_back(testing::writePattern(dir / "small2.bin", 70'000, 5));
    for (const std::string& path : paths)
        evict(path);
    if (pagesResident(paths.front(), kSize))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";

    RecordingPageCache cache;
    EXPECT_EQ(exactNames(ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                 ClutterCancellationToken::make(), {}, cache)
                             .scanGroups({})),
              (std::set<std::set<std::string>>{{"a.bin", "b.bin", "c.bin"},
                                               {"small1.bin", "small2.bin"}}));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto size = static_cast<std::int64_t>(fs::file_size(path));
        for (const platform::PageRange& range : cache.released[inodeAt(path)]) {
            const bool head = range.end() <= 65'536;
            const bool tail = range.offset >= size - 65'536 - 4096;
            EXPECT_TRUE(head || tail) << range.offset << "+" << range.length;
        }
        EXPECT_FALSE(pagesResident(path, static_cast<std::size_t>(size)));
    }
    EXPECT_TRUE(cache.released[inodeAt(dir / "small1.bin")].empty());
    EXPECT_TRUE(cache.released[inodeAt(dir / "small2.bin")].empty());
}

// Small files of one size, more than one comparison takes, none of them cached: their
// first and last blocks are read past the cache too, so no page of theirs enters it at any
// stage and none needs giving back, the copies' whole reads included.
TEST(ExactDuplicatesStages, SmallFilesNobodyHadCachedAreSortedPastTheCache) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(testing::writePattern(dir / ("other" + std::to_string(i) + ".bin"), 30'001,
                                              static_cast<std::uint32_t>(50 + i)));
    const std::string copy = testing::patternBytes(30'001, 1);
    for (const char* name : {"copy1.bin", "copy2.bin"})
        paths.push_back(testing::writeFileAt(dir / name, copy));
    // Alike in the first and last blocks: read whole beside the copies.
    paths.push_back(testing::writeFileAt(dir / "middle.bin", withByte(copy, 15'000)));
    // Alike in the first block only: sorted out by the last.
    paths.push_back(testing::writeFileAt(dir / "last.bin", withByte(copy, 30'000)));
    for (const std::string& path : paths)
        evict(path);
    if (pagesResident(paths.front(), 30'001))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";

    for (const ExactDuplicatesLimits& limits : readerCounts()) {
        SCOPED_TRACE(limits.readers);
        RecordingPageCache cache;
        // Whether any file had pages cached when a stage's progress went.
        bool cachedDuringScan = false;
        platform::ScopedTraceCapture capture;
        const auto result = ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                    ClutterCancellationToken::make(), limits, cache)
                                .scanGroups([&](const std::string&) {
                                    for (const std::string& path : paths)
                                        cachedDuringScan =
                                            cachedDuringScan || pagesResident(path, 30'001);
                                });
        EXPECT_EQ(exactNames(result),
                  (std::set<std::set<std::string>>{{"copy1.bin", "copy2.bin"}}));
        EXPECT_EQ(traceLine(capture, "clutter.exactdup.block"),
                  "clutter.exactdup.block hashed=16 uniqueBlocks=13 promotedGroups=1");
        EXPECT_EQ(traceLine(capture, "clutter.exactdup.prefix"),
                  "clutter.exactdup.prefix hashed=4 uniquePrefixes=2 promotedGroups=1");
        EXPECT_FALSE(cachedDuringScan);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(pagesResident(path, 30'001));
            EXPECT_TRUE(cache.released[inodeAt(path)].empty());
        }
    }
}

// Larger files out of the cache that share their size with more than one comparison's
// worth of others are sorted by a first block, as over cached files, read past the cache:
// most part there and are never read again, so a whole head each would be read for
// nothing. Files that share the size with few others still have their whole head read.
TEST(ExactDuplicatesStages, CrowdedLargeFilesOutOfTheCacheAreSortedByAFirstBlock) {
    TempDir dir;
    constexpr std::size_t kSize = 300'003;
    std::vector<std::string> others;
    for (int i = 0; i < 10; ++i)
        others.push_back(testing::writePattern(dir / ("other" + std::to_string(i) + ".bin"), kSize,
                                               static_cast<std::uint32_t>(50 + i)));
    // Alike in the first 4 KiB, apart further into the head.
    const std::string h = testing::patternBytes(kSize, 1);
    testing::writeFileAt(dir / "h1.bin", h);
    testing::writeFileAt(dir / "h2.bin", withByte(h, 30'000));
    const std::string copy = testing::patternBytes(kSize, 2);
    testing::writeFileAt(dir / "s1.bin", copy);
    testing::writeFileAt(dir / "s2.bin", copy);
    // A pair of another size, alone with it: its head is read whole.
    const std::string few = testing::patternBytes(kSize + 1, 3);
    testing::writeFileAt(dir / "few1.bin", few);
    testing::writeFileAt(dir / "few2.bin", withByte(few, 30'000));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        evict(entry.path());
    if (pagesResident(others.front(), kSize))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";

    RecordingPageCache cache;
    platform::ScopedTraceCapture capture;
    EXPECT_EQ(exactNames(ExactDuplicatesScanTask({FileURL(dir.path(), true), true},
                                                 ClutterCancellationToken::make(), {}, cache)
                             .scanGroups({})),
              (std::set<std::set<std::string>>{{"s1.bin", "s2.bin"}}));
    // Ten others apart, h1 and h2 alike, the copies alike; the few pair apart by its head.
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.block"),
              "clutter.exactdup.block hashed=16 uniqueBlocks=14 promotedGroups=2");
    for (const std::string& path : others) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(pagesResident(path, kSize));
        EXPECT_TRUE(cache.released[inodeAt(path)].empty());
    }
}

// A large file nobody had cached is compared through the cache, read ahead, and gives its
// pages back as the comparison passes them, however large the pieces the system read it
// in (read ahead over some MiB, it holds them in folios larger than a chunk); a file whose
// first MiB another program had cached keeps that and loses the rest. The group's digest
// is the SHA-256 of the bytes all the same.
TEST(ExactDuplicatesStages, ALargeFileReadThroughTheCacheLeavesItAsItFoundIt) {
    TempDir dir;
    constexpr std::size_t kSize = (24 << 20) + 5;
    static_assert(kSize > kLargestComparedPastCache);
    const std::string bytes = testing::patternBytes(kSize, 6);
    std::vector<std::string> paths;
    for (const char* name : {"a.bin", "head.bin"})
        paths.push_back(testing::writeFileAt(dir / name, bytes));
    paths.push_back(testing::writeFileAt(dir / "near.bin", withByte(bytes, kSize / 2)));
    for (const std::string& path : paths)
        evict(path);
    if (pagesResident(paths.front(), kSize))
        GTEST_SKIP() << "this file system keeps its pages (tmpfs?)";
    // Its first MiB in the cache, read by another program that asked for no read-ahead.
    {
        std::string head(1 << 20, '\0');
        const int fd = ::open(paths[1].c_str(), O_RDONLY | O_CLOEXEC);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        ASSERT_EQ(::pread(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ::close(fd);
    }
    const std::vector<bool> before = residentPages(paths[1], kSize);

    for (const ExactDuplicatesLimits& limits : readerCounts()) {
        SCOPED_TRACE(limits.readers);
        const auto result = taskFor(dir, limits).scanGroups({});
        EXPECT_EQ(exactNames(result), (std::set<std::set<std::string>>{{"a.bin", "head.bin"}}));
        for (const auto& group : result.groups)
            EXPECT_EQ(group.contentHash, platform::sha256(bytes));
        for (const std::string& path : {paths[0], paths[2]})
            EXPECT_FALSE(pagesResident(path, kSize)) << path;
        // What was cached stays, but for a page or two the kernel may reclaim on its own
        // while the suite runs; what was not is gone.
        const std::vector<bool> after = residentPages(paths[1], kSize);
        std::ptrdiff_t kept = 0, lost = 0, left = 0;
        for (std::size_t page = 0; page < before.size(); ++page) {
            kept += before[page] && after[page] ? 1 : 0;
            lost += before[page] && !after[page] ? 1 : 0;
            left += !before[page] && after[page] ? 1 : 0;
        }
        EXPECT_GT(kept, 0);
        EXPECT_LE(lost, kept / 8);
        EXPECT_EQ(left, 0);
    }
}

}  // namespace
}  // namespace brivane
