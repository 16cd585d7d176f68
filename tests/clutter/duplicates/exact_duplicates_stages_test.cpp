// The stages of the exact-duplicates search: which files each stage reads, what it
// does with files that change under it, and how it leaves the page cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "clutter/clutter_test_files.h"
#include "clutter/duplicates/exact_duplicates_scan_task.h"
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

TEST(ExactDuplicatesStages, EachStageReadsOnlyWhatStillSharesAKey) {
    TempDir dir;
    testing::writePattern(dir / "unique.bin", 50'000, 1);  // a size nobody shares: never read
    // Equal sizes, different first blocks: never sampled.
    testing::writePattern(dir / "p1.bin", 30'000, 2);
    testing::writePattern(dir / "p2.bin", 30'000, 3);
    // Equal first 4 KiB, different later: read whole once, never grouped.
    const std::string q = testing::patternBytes(30'001, 4);
    testing::writeFileAt(dir / "q1.bin", q);
    testing::writeFileAt(dir / "q2.bin", withByte(q, 20'000));
    // Equal first block, head and tail, different middle: the full hash tells them apart.
    const std::string r = testing::patternBytes(300'000, 5);
    testing::writeFileAt(dir / "r1.bin", r);
    testing::writeFileAt(dir / "r2.bin", withByte(r, 150'000));
    // Copies, large and small.
    testing::writePattern(dir / "s1.bin", 300'001, 6);
    testing::writePattern(dir / "s2.bin", 300'001, 6);
    testing::writePattern(dir / "t1.bin", 40'000, 7);
    testing::writePattern(dir / "t2.bin", 40'000, 7);

    platform::ScopedTraceCapture capture;
    const auto result = taskFor(dir).scanGroups({});
    EXPECT_EQ(exactNames(result),
              (std::set<std::set<std::string>>{{"s1.bin", "s2.bin"}, {"t1.bin", "t2.bin"}}));
    EXPECT_TRUE(traceLine(capture, "clutter.exactdup.size")
                    .ends_with(" files=11 uniqueSizes=6 candidateGroups=5"));
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.block"),
              "clutter.exactdup.block hashed=10 uniqueBlocks=6 promotedGroups=4");
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.prefix"),
              "clutter.exactdup.prefix hashed=8 uniquePrefixes=5 promotedGroups=3");
    // r1, r2 and s1, s2 read whole; t1, t2 proven by their sample, which is all of them.
    EXPECT_EQ(traceLine(capture, "clutter.exactdup.hash"),
              "clutter.exactdup.hash hashed=6 uniqueHashes=4 dupGroups=2");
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
    int afterProgressText;  // 1: first block read, 2: sampled, 3: read whole
    bool append;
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
        testing::writeFileAt(path, change.append ? bytes + "more" : withByte(bytes, 150'000));
    });
    ASSERT_FALSE(changed.empty());
    EXPECT_TRUE(exactNames(result).empty());
    EXPECT_TRUE(traced(capture, "clutter.exactdup.changed path=" + changed + " "));
}

INSTANTIATE_TEST_SUITE_P(Stages, ExactDuplicatesFileChanges,
                         ::testing::Values(Change{"AfterTheFirstBlock", 1, false},
                                           Change{"AfterTheSample", 2, false},
                                           Change{"AfterTheFullHash", 3, false},
                                           Change{"GrownAfterTheFirstBlock", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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

bool pagesResident(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    EXPECT_EQ(::mincore(map, size, resident.data()), 0);
    ::munmap(map, size);
    for (const unsigned char flag : resident) {
        if (flag & 1)
            return true;
    }
    return false;
}

void evict(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

TEST(ExactDuplicatesStages, TheScanGivesBackThePagesOfFilesNobodyHadCached) {
    TempDir dir;
    constexpr std::size_t kSize = 3 << 20;
    for (const char* name : {"cold1.bin", "cold2.bin", "warm1.bin", "warm2.bin"})
        testing::writePattern(dir / name, kSize, name[0]);
    testing::writePattern(dir / "small1.bin", 60'000, 9);
    testing::writePattern(dir / "small2.bin", 60'000, 9);
    for (const char* name : {"cold1.bin", "cold2.bin", "small1.bin", "small2.bin"})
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
    EXPECT_TRUE(pagesResident(dir / "warm1.bin", kSize));
    EXPECT_TRUE(pagesResident(dir / "warm2.bin", kSize));
}

}  // namespace
}  // namespace brivane
