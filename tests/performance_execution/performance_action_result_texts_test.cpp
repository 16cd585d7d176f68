/*
 * Checks the wording shown after an action has run. One text compares two volume snapshots to say
 * how much purgeable space went, another is picked by action kind and command output, and both
 * tests and messages rest on sizes given in MB or GB alone.
 */
#include "performance/execution/performance_action_result_texts.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

using Texts = PerformanceActionResultTexts;

// The estimate is the important-usage figure minus the plain available one, so
// volume(5'000'000'000) holds 6 GB against 1 GB and counts as 5 GB purgeable.
PerformanceVolumeCapacitySnapshot volume(std::int64_t purgeable) {
    PerformanceVolumeCapacitySnapshot s{"/", 1'000'000'000, std::nullopt, std::nullopt};
    s.importantUsageAvailableBytes = 1'000'000'000 + purgeable;
    return s;
}

PerformanceActionPlan plan(PerformanceActionKind action) {
    PerformanceActionPlan::Parameters p{.safetyDecision = PerformanceSafetyDecision::allowManual()};
    p.action = action;
    return PerformanceActionPlan(p);
}

// Four cases follow: nothing left, less left, no change, and no second snapshot. With 5 GB before
// and 2 GB after, the text reports 3 GB released and adds that work goes on; with no change it
// claims no release.
TEST(PerformanceActionResultTextsTest, PurgeableSpaceComparesTheEstimates) {
    EXPECT_EQ(Texts::purgeableSpaceMessage(volume(5'000'000'000), volume(0)),
              "Released about 5 GB (5 GB \u2192 0 MB).");
    EXPECT_EQ(Texts::purgeableSpaceMessage(volume(5'000'000'000), volume(2'000'000'000)),
              "Released about 3 GB (5 GB \u2192 2 GB; APFS is still releasing space in the "
              "background).");
    EXPECT_EQ(Texts::purgeableSpaceMessage(volume(5'000'000'000), volume(5'000'000'000)),
              "Asked macOS to free about 5 GB of local snapshot space. APFS usually finishes in "
              "the background over the next few minutes; check About This Mac > Storage later.");
    EXPECT_EQ(Texts::purgeableSpaceMessage(volume(5'000'000'000), std::nullopt),
              "Asked macOS to free about 5 GB of Time Machine local snapshot space. APFS releases "
              "it in the background, so it may take a few minutes to fully appear in About This "
              "Mac > Storage.");
    // No estimate before: never a negative size.
    PerformanceVolumeCapacitySnapshot none{"/", 10, std::nullopt, std::nullopt};
    // Neither snapshot has an important-usage figure, so the estimate falls back to 0.
    EXPECT_NE(Texts::purgeableSpaceMessage(none, none).find("free about 0 MB of local"),
              std::string::npos);
}

TEST(PerformanceActionResultTextsTest, SuccessTextsByAction) {
    EXPECT_EQ(Texts::successMessage(plan(PerformanceActionKind::disableLaunchdItem), {}),
              "Disabled and backed up. You can restore it from Disabled Items.");
    // Output of nothing but white space counts as no output, so no empty "mdutil output:" is
    // added.
    EXPECT_EQ(
        Texts::successMessage(plan(PerformanceActionKind::reindexSpotlight), {0, " \n\t", "", {}}),
        "Spotlight reindexing has started. macOS will continue indexing in the background; "
        "completion time depends on disk contents.");
    EXPECT_EQ(Texts::successMessage(plan(PerformanceActionKind::reindexSpotlight),
                                    {0, "/:\n\tIndexing enabled.\n", "", {}}),
              "Spotlight reindexing has started. macOS will continue indexing in the background. "
              "mdutil output: /:\n\tIndexing enabled.");
    // Here the command's own output is the message, and it keeps its trailing newline, unlike the
    // mdutil text above.
    EXPECT_EQ(
        Texts::successMessage(plan(PerformanceActionKind::clearFontCaches), {0, "reset\n", "", {}}),
        "reset\n");
    EXPECT_EQ(Texts::successMessage(plan(PerformanceActionKind::flushDNS), {}),
              "Command completed successfully.");
}

// File sizes count in thousands and memory in steps of 1024, so 512 shifted by 20 bits is exactly
// 512 MB. Amounts below a megabyte show as 0 MB: 1,500 bytes gets no smaller unit.
TEST(PerformanceActionResultTextsTest, SizesUseOnlyMegabytesAndGigabytes) {
    using Style = Texts::CountStyle;
    EXPECT_EQ(Texts::formatMegabytesGigabytes(0, Style::file), "0 MB");
    EXPECT_EQ(Texts::formatMegabytesGigabytes(1'500, Style::file), "0 MB");
    EXPECT_EQ(Texts::formatMegabytesGigabytes(250'000'000, Style::file), "250 MB");
    EXPECT_EQ(Texts::formatMegabytesGigabytes(2'500'000'000, Style::file), "2.5 GB");
    EXPECT_EQ(Texts::formatMegabytesGigabytes(512ll << 20, Style::memory), "512 MB");
    EXPECT_EQ(Texts::formatMegabytesGigabytes(3ll << 30, Style::memory), "3 GB");
}

}  // namespace
}  // namespace brivane
