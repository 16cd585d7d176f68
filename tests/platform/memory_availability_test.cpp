/*
 * Feeds fixed text to the parsers of memory figures and memory stall averages, then drives a
 * scoped raise of the out-of-memory score. Files stand in a temporary folder, so no outcome hangs
 * on the load or score of the machine running the tests. The score tests read the file back while
 * holders live and after they go, because the restore happens in the destructor.
 */
#include "platform/system/memory_availability.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/process/oom_score_adjustment.h"
#include "support/temp_dir.h"

namespace brivane::platform {
namespace {

TEST(MemoryAvailabilityTest, ReadsTotalAndAvailableInBytes) {
    // The figures are in units of 1024 bytes, so 8000 kB becomes 8,192,000 bytes. MemFree sits
    // between the two wanted lines to show that it is not taken for MemAvailable.
    const auto memory = parseMemoryAvailability(
        "MemTotal:        8000 kB\nMemFree:   100 kB\nMemAvailable:    4000 kB\n");
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->totalBytes, 8000u * 1024);
    EXPECT_EQ(memory->availableBytes, 4000u * 1024);
}

TEST(MemoryAvailabilityTest, RefusesMissingOrMalformedFigures) {
    // Half a pair is no answer: either figure alone is refused, as are trailing letters in a
    // number and a unit other than kB.
    for (const char* text : {"MemTotal: 8000 kB\n", "MemAvailable: 10 kB\n",
                             "MemTotal: 8000 kB\nMemAvailable: 12x kB\n",
                             "MemTotal: 8000 kB\nMemAvailable: 10 MB\n", ""}) {
        EXPECT_FALSE(parseMemoryAvailability(text)) << text;
    }
}

TEST(MemoryAvailabilityTest, ReadsStallAverages) {
    const auto stall = parseMemoryPressureStall(
        "some avg10=12.50 avg60=3.00 avg300=1.00 total=123\n"
        "full avg10=4.25 avg60=1.00 avg300=0.10 total=45\n");
    ASSERT_TRUE(stall);
    EXPECT_DOUBLE_EQ(stall->someAverage10, 12.5);
    EXPECT_DOUBLE_EQ(stall->fullAverage10, 4.25);

    // A missing "full" line counts as 0, but without a readable "some" average the whole text is
    // refused, as the last two checks show.
    const auto someOnly = parseMemoryPressureStall("some avg10=1.00 avg60=0 avg300=0 total=1\n");
    ASSERT_TRUE(someOnly);
    EXPECT_EQ(someOnly->fullAverage10, 0);

    EXPECT_FALSE(parseMemoryPressureStall("full avg10=1.00\n"));
    EXPECT_FALSE(parseMemoryPressureStall("some avg10=abc avg60=0\n"));
}

TEST(MemoryAvailabilityTest, MissingStallFileGivesNone) {
    testing::TempDir dir;
    EXPECT_FALSE(memoryPressureStall(dir.path()));
    dir.write("pressure/memory", "some avg10=50.00 avg60=0 avg300=0 total=1\n");
    ASSERT_TRUE(memoryPressureStall(dir.path()));
    EXPECT_DOUBLE_EQ(memoryPressureStall(dir.path())->someAverage10, 50);
}

TEST(OomScoreAdjustmentTest, RaisesForItsLifeAndRestoresAfter) {
    testing::TempDir dir;
    const std::string path = dir.write("oom_score_adj", "-100\n");
    {
        ScopedOomScoreAdjustment raised(1000, path);
        EXPECT_TRUE(raised.isRaised());
        EXPECT_EQ(raised.previousValue(), -100);
        EXPECT_EQ(ScopedOomScoreAdjustment::read(path), 1000);
    }
    EXPECT_EQ(ScopedOomScoreAdjustment::read(path), -100);
}

TEST(OomScoreAdjustmentTest, OverlappingHoldersRestoreOnlyWhenTheLastGoes) {
    testing::TempDir dir;
    const std::string path = dir.write("oom_score_adj", "0\n");
    auto first = std::make_unique<ScopedOomScoreAdjustment>(1000, path);
    auto second = std::make_unique<ScopedOomScoreAdjustment>(1000, path);
    // The file already holds 1000 when the second holder arrives, yet it reports 0, the value from
    // before the first raise.
    EXPECT_EQ(second->previousValue(), 0);
    // The older holder goes first on purpose: restoring 0 here would strip the raise from the one
    // still alive.
    first.reset();
    EXPECT_EQ(ScopedOomScoreAdjustment::read(path), 1000);
    second.reset();
    EXPECT_EQ(ScopedOomScoreAdjustment::read(path), 0);
}

TEST(OomScoreAdjustmentTest, LeavesAHigherValueAndAMissingFileAlone) {
    testing::TempDir dir;
    const std::string path = dir.write("oom_score_adj", "1000\n");
    {
        // 500 is below the 1000 already there, so nothing is written now and nothing is restored
        // at the end of the block.
        ScopedOomScoreAdjustment raised(500, path);
        EXPECT_FALSE(raised.isRaised());
    }
    EXPECT_EQ(ScopedOomScoreAdjustment::read(path), 1000);

    ScopedOomScoreAdjustment missing(1000, dir / "absent");
    EXPECT_FALSE(missing.isRaised());
    EXPECT_FALSE(missing.previousValue());
}

}  // namespace
}  // namespace brivane::platform
