/*
 * Checks the decision taken before a memory release. A requested plan is brought into range, then
 * evaluate() weighs the current time, a memory snapshot and the last run against it and answers
 * allowed, or blocked with a reason. Absent memory figures, too little reclaimable memory, high
 * pressure and a recent run each block with a message. The cases vary plan() and relaxedSnapshot()
 * so that the check under test is the one that decides.
 */
#include "performance/memory/performance_ram_release_preflight.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "performance_memory/ram_release_doubles.h"

namespace brivane {
namespace {

using ram_test::relaxedSnapshot;

// Positional: maximumBytes, chunkBytes, minimumReclaimableBytes, maximumPressureScore, timeout,
// cooldown, interChunkDelay, holdDuration. Two swapped whole numbers would still compile.
PerformanceRAMReleasePlan plan() {
    return {1000, 256, 0, 0.95, 10, 30, 0, 1};
}

// Counts from 1000 hours after the epoch, so small offsets stay clear of a default time. The cast
// turns fractional seconds into clock ticks, which lets 29.999 stay below 30.
platform::WallTime at(double seconds) {
    return platform::WallTime{} + std::chrono::hours(1000) +
           std::chrono::duration_cast<platform::WallTime::duration>(
               std::chrono::duration<double>(seconds));
}

TEST(PerformanceRAMReleasePreflightTest, EffectivePlanBringsEveryFieldIntoRange) {
    // NaN compares false with everything, so a plain minimum or maximum could let it through; the
    // last row wants the lower bound instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        PerformanceRAMReleasePlan requested;
        PerformanceRAMReleasePlan expected;
    };
    // Row one lifts a chunk of 0 to 1 and a timeout of 0 to 0.1. Row two cuts a chunk of 4000 to
    // the 1000-byte maximum. In row three the maximum itself rises from 0 to 1, so the chunk of
    // 256 has to end at 1 as well.
    const Row rows[] = {
        {{1000, 0, 5, 0.5, 0, 1, 1, -3}, {1000, 1, 5, 0.5, 0.1, 1, 1, 0}},
        {{1000, 4000, 5, -0.5, 2, -1, -1, 3}, {1000, 1000, 5, 0, 2, 0, 0, 3}},
        {{0, 256, 5, 1.5, 2, 1, 1, 3}, {1, 1, 5, 1, 2, 1, 1, 3}},
        {{10, 5, 5, nan, nan, nan, nan, nan}, {10, 5, 5, 0, 0.1, 0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PerformanceRAMReleasePreflight{row.requested}.effectivePlan(), row.expected);
}

TEST(PerformanceRAMReleasePreflightTest, ChecksRunInOrderAndTheFirstFailureDecides) {
    PerformanceRAMReleasePlan requested = plan();
    // Equals the 200,000 inactive pages of relaxedSnapshot(), 819,200,000 bytes. Equality passes;
    // one page fewer leaves 819,195,904 and blocks.
    requested.minimumReclaimableBytes = 200'000ull * 4096;
    const PerformanceRAMReleasePreflight preflight{requested};

    EXPECT_EQ(preflight.evaluate({at(0), std::nullopt, std::nullopt}),
              PerformanceRAMReleasePreflightDecision::blocked(
                  "Brivane couldn't read current memory pressure, so it will not release RAM."));

    auto exactlyEnough = relaxedSnapshot();
    EXPECT_TRUE(preflight.evaluate({at(0), exactlyEnough, std::nullopt}).isAllowed());
    auto tooLittle = relaxedSnapshot();
    tooLittle.inactivePages -= 1;
    EXPECT_EQ(*preflight.evaluate({at(0), tooLittle, std::nullopt}).reason(),
              "There is not enough provable reclaimable memory, so RAM release was skipped.");

    auto pressured = relaxedSnapshot();
    pressured.wiredPages = 100'000'000;
    EXPECT_EQ(*preflight.evaluate({at(0), pressured, std::nullopt}).reason(),
              "System memory pressure is too high. Brivane won't allocate extra memory to "
              "stimulate reclamation.");

    // 30 s cool-down: exactly 30 s passes, a millisecond less blocks, a future last run blocks.
    EXPECT_TRUE(preflight.evaluate({at(30), relaxedSnapshot(), at(0)}).isAllowed());
    EXPECT_EQ(*preflight.evaluate({at(29.999), relaxedSnapshot(), at(0)}).reason(),
              "RAM release just ran and is still in its cooldown period.");
    // With the last run one second ahead, the elapsed time is -1 s, which is below even a
    // cool-down of 0.
    PerformanceRAMReleasePlan noCooldown = plan();
    noCooldown.cooldown = 0;
    EXPECT_FALSE(PerformanceRAMReleasePreflight{noCooldown}
                     .evaluate({at(0), relaxedSnapshot(), at(1)})
                     .isAllowed());
}

TEST(PerformanceRAMReleasePreflightTest, PressureScoreEdges) {
    PerformanceMemoryPressureSnapshot allWired;
    allWired.pageSize = 4096;
    allWired.wiredPages = 10;
    allWired.inactivePages = 0;
    allWired.purgeablePages = 10;
    PerformanceRAMReleasePlan requested = plan();
    // Brought down to 1, and a snapshot with only wired pages in use still passes, so its score is
    // not above 1. At 0.95 the same snapshot blocks.
    requested.maximumPressureScore = 1.5;
    EXPECT_TRUE(PerformanceRAMReleasePreflight{requested}
                    .evaluate({at(0), allWired, std::nullopt})
                    .isAllowed());
    requested.maximumPressureScore = 0.95;
    EXPECT_FALSE(PerformanceRAMReleasePreflight{requested}
                     .evaluate({at(0), allWired, std::nullopt})
                     .isAllowed());

    // Nothing counted: the pressure check is skipped and only the cool-down decides.
    PerformanceMemoryPressureSnapshot empty;
    empty.pageSize = 4096;
    empty.purgeablePages = 1;
    requested.maximumPressureScore = 0;
    EXPECT_TRUE(PerformanceRAMReleasePreflight{requested}
                    .evaluate({at(0), empty, std::nullopt})
                    .isAllowed());
    EXPECT_FALSE(
        PerformanceRAMReleasePreflight{requested}.evaluate({at(1), empty, at(0)}).isAllowed());

    // A negative limit is 0: any positive score blocks.
    requested.maximumPressureScore = -0.5;
    EXPECT_FALSE(PerformanceRAMReleasePreflight{requested}
                     .evaluate({at(0), relaxedSnapshot(), std::nullopt})
                     .isAllowed());
}

TEST(PerformanceRAMReleasePlanTest, NegativeAndPositiveZeroHashAlike) {
    PerformanceRAMReleasePlan a = plan();
    PerformanceRAMReleasePlan b = plan();
    // The two zeros compare equal but differ in their sign bit. Hashing the raw bits would break
    // the rule that equal keys hash alike, which unordered containers rely on.
    a.interChunkDelay = 0.0;
    b.interChunkDelay = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PerformanceRAMReleasePlan>{}(a), std::hash<PerformanceRAMReleasePlan>{}(b));
}

}  // namespace
}  // namespace brivane
