/*
 * Turns meminfo and vmstat text into page counts, first from strings and then from files in a
 * temporary folder used as the proc root. Figures in kB are converted with the page size, while
 * vmstat counters are taken as they are. Input that lacks a needed figure or cannot be read as
 * numbers gives no result at all, never a partly filled one.
 */
#include "platform/system/host_memory_statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

// The (anon) lines start like the plain Active and Inactive ones but hold other amounts, so a
// match on the bare prefix could pick the wrong figure.
constexpr const char* kMeminfo =
    "MemTotal:       16384000 kB\n"
    "MemFree:         1048576 kB\n"
    "Active:          4194304 kB\n"
    "Inactive:        2097152 kB\n"
    "Active(anon):    3145728 kB\n"
    "Inactive(anon):  1048576 kB\n"
    "Unevictable:       40960 kB\n"
    "SUnreclaim:        81920 kB\n"
    "KernelStack:       16384 kB\n"
    "PageTables:        32768 kB\n"
    "HugePages_Total:       0\n";
constexpr const char* kVmstat = "nr_free_pages 262144\nnr_zspages 12345\npgpgin 99\n";

TEST(HostMemoryStatistics, MapsMeminfoAndVmstatToPageCounts) {
    const auto atFourKiB = parseHostMemoryStatistics(kMeminfo, kVmstat, 4096);
    ASSERT_TRUE(atFourKiB);
    // Active is 4194304 kB / 4 = 1048576 pages; its (anon) line would give 786432.
    EXPECT_EQ(*atFourKiB, (HostMemoryStatistics{4096, 262144, 1048576, 524288, 0,
                                                // Unevictable + SUnreclaim + KernelStack +
                                                // PageTables = 172032 kB
                                                43008, 12345, 0}));

    // vmstat already counts in pages; only the kB figures scale with the page size.
    const auto atSixteenKiB = parseHostMemoryStatistics(kMeminfo, kVmstat, 16384);
    ASSERT_TRUE(atSixteenKiB);
    // Free is 1048576 kB / 16 = 65536, which shows it comes from MemFree: nr_free_pages would
    // still say 262144. At 4 KiB the two agree and could not be told apart.
    EXPECT_EQ(*atSixteenKiB,
              (HostMemoryStatistics{16384, 65536, 262144, 131072, 0, 10752, 12345, 0}));
}

TEST(HostMemoryStatistics, OptionalFiguresAddNothingWhenMissing) {
    const auto statistics = parseHostMemoryStatistics(
        "MemFree: 6 kB\nActive: 8 kB\nInactive: 4 kB\nKernelStack: 8 kB\n", "nr_free_pages 1\n",
        4096);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->freePages, 1u);  // rounded down
    EXPECT_EQ(statistics->activePages, 2u);
    EXPECT_EQ(statistics->inactivePages, 1u);
    // KernelStack is the only part of the wired sum present: 8 kB / 4 = 2 pages.
    EXPECT_EQ(statistics->wiredPages, 2u);
    EXPECT_EQ(statistics->compressedPages, 0u);  // no compressed-memory allocator
}

TEST(HostMemoryStatistics, GarbledOrIncompleteInputGivesNothing) {
    // The last two rows fail differently. Twenty nines do not fit in 64 bits at all, while
    // 18014398509481984 is 2^54 and does fit, but times 1024 it is 2^64, which would wrap to 0.
    // The line cut off at "Inactive: 40" could be the start of a longer number, so it is not taken
    // as 40.
    const struct {
        const char* name;
        std::string meminfo;
        std::string vmstat;
        std::uint64_t pageSize;
    } cases[] = {
        {"no page size", kMeminfo, kVmstat, 0},
        {"empty meminfo", "", kVmstat, 4096},
        {"empty vmstat", kMeminfo, "", 4096},
        {"vmstat without a counter", kMeminfo, "garbage\n\nnr_x y\n", 4096},
        {"MemFree missing", "Active: 8 kB\nInactive: 4 kB\n", kVmstat, 4096},
        {"only the anonymous lists", "MemFree: 4 kB\nActive(anon): 8 kB\nInactive(anon): 4 kB\n",
         kVmstat, 4096},
        {"cut off mid-line", "MemFree: 4 kB\nActive: 8 kB\nInactive: 40", kVmstat, 4096},
        {"not a number", "MemFree: many kB\nActive: 8 kB\nInactive: 4 kB\n", kVmstat, 4096},
        {"negative", "MemFree: -4 kB\nActive: 8 kB\nInactive: 4 kB\n", kVmstat, 4096},
        {"too large to count", "MemFree: 99999999999999999999 kB\nActive: 8 kB\nInactive: 4 kB\n",
         kVmstat, 4096},
        {"bytes overflow", "MemFree: 18014398509481984 kB\nActive: 8 kB\nInactive: 4 kB\n", kVmstat,
         4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseHostMemoryStatistics(c.meminfo, c.vmstat, c.pageSize));
    }
}

TEST(HostMemoryStatistics, ReadsTheFilesUnderAProcRoot) {
    const testing::TempDir proc;
    EXPECT_FALSE(hostMemoryStatistics(proc.path()));  // neither file there
    proc.write("meminfo", kMeminfo);
    EXPECT_FALSE(hostMemoryStatistics(proc.path()));  // vmstat still missing
    proc.write("vmstat", kVmstat);
    const auto statistics = hostMemoryStatistics(proc.path());
    ASSERT_TRUE(statistics);
    EXPECT_GT(statistics->pageSize, 0u);
    EXPECT_EQ(statistics->compressedPages, 12345u);
    // The page size is the running machine's, so the expected count is worked out from it: 262144
    // with 4096-byte pages.
    EXPECT_EQ(statistics->freePages, 1048576u * 1024u / statistics->pageSize);
}

}  // namespace
}  // namespace brivane::platform
