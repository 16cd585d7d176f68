/*
 * Checks the exact English wording, figures, symbols and button flags shown on the junk removal
 * cards, from confirmation and progress to results and backup recovery. Each test builds a
 * request, report, receipt or state by hand, passes it to free text functions and compares the
 * returned strings, so no removal runs. Small builders supply the reports and receipts that
 * several tests vary. Dates are rendered with one fixed language and time zone, whereas digit
 * grouping follows ICU's process-wide default locale, which tests that expect commas must switch
 * for their own duration.
 */
#include "junk/viewmodel/junk_removal_card_texts.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "junk/viewmodel/junk_removal_history_texts.h"
#include "junk_test_support.h"
#include "platform/text/iso8601.h"
#include "support/plural_forms.h"

namespace brivane {
namespace {

using Category = JunkCleanupManagerCategory;
using SimKind = SimulatorRuntimeRemovalKind;
using CardRetention = UniversalBinaryBackupRetention;
using CardMessageKind = UniversalBinaryRestoreMessageKind;

// Passed explicitly to the date texts, so they do not depend on the machine's zone. Berlin is one
// hour ahead of UTC in winter and two in summer: 13:05Z on 12 March reads as 2:05 PM, on 4 April
// as 15:05.
const platform::DateFormatSettings kBerlin{"en_US", "Europe/Berlin"};

// Counts grouped as in US English while it lives.
class CardTextsInEnglish {
  public:
    // The old default is copied in the initialiser list, before the body replaces it; taken
    // afterwards, it would already be en_US and the destructor would restore nothing.
    CardTextsInEnglish() : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    // Runs on any exit from the test's scope, including the early return of a failed ASSERT, so
    // the next test in the process does not inherit en_US.
    ~CardTextsInEnglish() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
};

// Dereferences the parse result without a check, so callers must pass a well-formed ISO 8601
// literal. The Z suffix used throughout makes each moment UTC.
JunkWallTime cardMoment(const char* iso) {
    return *platform::parseISO8601(iso);
}

// The long explanation depends on how far the measurement falls short of the estimate. With
// 1,000,000 bytes estimated, 900,000 (90 percent) still gets the short sentence and 899,999 gets
// the explanation, although both are displayed as 900 KB. The comparison must therefore use raw
// bytes, not the rounded text.
TEST(JunkRemovalCardTexts, FreedSpaceSentenceFollowsTheMeasurementAgainstTheEstimate) {
    struct Case {
        std::optional<std::int64_t> measured;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {900'000, "Estimated removal: 1 MB; available-space change is about 900 KB."},
        {899'999,
         "Estimated removal: 1 MB; actual available-space change is about 900 KB. This "
         "difference is normal: APFS local snapshots or clones may still reference "
         "deleted data, and background or concurrent writes can affect the reading. "
         "Space may be released gradually as snapshots expire."},
        {std::nullopt, "Estimated removal: 1 MB."},
    };
    for (const auto& c : cases) {
        JunkFileRemovalReport report;
        // Estimate and quality are the same for the three rows, so a change of sentence can come
        // just from the measured value. Without a value, the second half of the sentence is
        // dropped rather than shown as zero.
        report.estimatedRemovedBytes = 1'000'000;
        report.measuredFreedBytes = c.measured;
        report.measurementQuality = CapacityMeasurementQuality::measured;
        // The dry-run text checked next is identical for the three rows: it is built from the
        // estimate and ignores whatever was measured.
        EXPECT_EQ(fileResultFreedSpaceText(report, false), c.sentence);
        // A dry run says what it would have freed instead.
        EXPECT_EQ(fileResultFreedSpaceText(report, true),
                  "Dry-run test mode: items passed validation but nothing was actually deleted. "
                  "Would free about 1 MB.");
    }
}

// The total is the sum of raw bytes, formatted once: 999 + 2 = 1,001 bytes, shown as 1 KB. The
// file row comes before the runtime row, and a request with neither gives no rows but still a
// total of 0 B.
TEST(JunkRemovalCardTexts, ScopedCardAddsExactBytesAndKeepsItsRowOrder) {
    JunkScopedRemovalRequest request;
    request.files = {{platform::Uuid::random(), "/a", "a", 999, std::nullopt}};
    request.runtimes = {{platform::Uuid::random(), "rt", "iOS 17", 2}};
    const auto buckets = scopedBuckets(request);
    // An ASSERT, because the next lines index both elements; going on with fewer rows would read
    // past the end of the vector.
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0], (JunkScopedBucket{"doc.on.doc.fill", "Files", "1 item", "999 B"}));
    EXPECT_EQ(buckets[1], (JunkScopedBucket{"apps.iphone", "Simulator runtimes", "1 item", "2 B"}));
    EXPECT_EQ(scopedTotalText(request), "1 KB");
    EXPECT_TRUE(scopedBuckets({}).empty());
    EXPECT_EQ(scopedTotalText({}), "0 B");
}

// The two cards format the same number differently: 1234 on the confirmation and 1,234 in the
// progress line. The en_US guard is what makes the comma predictable, and it also shows that the
// plain figure stays ungrouped under a grouping locale.
TEST(JunkRemovalCardTexts, ConfirmationCountsArePlainWhileProgressCountsAreGrouped) {
    const CardTextsInEnglish english;
    // Default-constructed targets are enough, since the first figure is just the number of
    // elements.
    std::vector<JunkFileRemovalTarget> targets(1234);
    EXPECT_EQ(fileConfirmationFigures(Category::systemJunk, targets)[0].value, "1234");
    EXPECT_EQ(fileProgressDetail(1234, 2000, Category::systemJunk),
              "Progress: 1,234/2,000. Removing System Junk; failed or occupied items will be kept "
              "and explained in the results.");
    EXPECT_EQ(binaryProgressDetail(1234, 1234),
              "Progress: 1,234/1,234. Running backup, thinning, signature validation, and failure "
              "rollback.");
}

// The result stays within 0 to 1: -1 of 3 gives 0 and 4 of 3 gives 1. A total of 0 gives 0 even
// with 5 completed, so there is no division by zero and no bar that starts out full.
TEST(JunkRemovalCardTexts, ProgressFractionClampsAndIsEmptyWithoutATotal) {
    struct Case {
        int completed, total;
        double fraction;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0},
                                           {5, 0, 0},
                                           {-1, 3, 0},
                                           {0, 3, 0},
                                           {1, 3, 1.0 / 3},
                                           {2, 3, 2.0 / 3},
                                           {4, 3, 1}}) {
        // One third has no exact binary form, so the comparison allows a few units in the last
        // place instead of demanding equal bits.
        EXPECT_DOUBLE_EQ(removalProgressFraction(c.completed, c.total), c.fraction)
            << c.completed << "/" << c.total;
    }
}

// The figures are read by position: index 2 is the removal mode, and it depends on the category,
// not on the targets, which is why an empty list will do. Reordering the figures or the safety
// lines breaks these lookups.
TEST(JunkRemovalCardTexts, TrashConfirmationIsAPermanentDeleteAndTheOthersADirectRemoval) {
    EXPECT_EQ(fileConfirmationSymbol(Category::trashBins), "trash.fill");
    EXPECT_EQ(fileConfirmationFigures(Category::trashBins, {})[2].value, "Permanent delete");
    EXPECT_EQ(fileConfirmationSafetyLines(Category::trashBins)[1].text,
              "Trash items will be permanently deleted and cannot be restored from Trash.");
    EXPECT_TRUE(fileConfirmationIsDestructive(Category::trashBins));
    for (Category other : {Category::systemJunk, Category::mailAttachments, Category::xcodeJunk}) {
        EXPECT_EQ(fileConfirmationSymbol(other), "checkmark.shield.fill");
        EXPECT_EQ(fileConfirmationFigures(other, {})[2].value, "Direct removal");
        EXPECT_FALSE(fileConfirmationIsDestructive(other));
    }
}

// The dry-run flag overrides the category. Trash bins are the telling case: they are destructive
// and promise a permanent delete in a real run, yet here they must read exactly like the other
// categories.
TEST(JunkRemovalCardTexts, ADryRunConfirmationSaysNothingWillBeDeleted) {
    const CardTextsInEnglish english;
    for (Category category : {Category::systemJunk, Category::mailAttachments, Category::trashBins,
                              Category::xcodeJunk}) {
        EXPECT_EQ(fileConfirmationFigures(category, {}, true)[2].value, "Dry run");
        EXPECT_EQ(removalConfirmationDescription(category, true),
                  "Dry-run test mode: selected items will be validated but nothing will "
                  "actually be deleted.");
        EXPECT_EQ(removalConfirmationConfirmTitle(category, true), "Start Dry Run");
        EXPECT_FALSE(fileConfirmationIsDestructive(category, true));
        // Searches each line instead of fixing the full wording, so the lines may be reworded as
        // long as none speaks of deleting permanently. The offending line is printed on failure.
        for (const auto& line : fileConfirmationSafetyLines(category, true))
            EXPECT_EQ(line.text.find("permanently"), std::string::npos) << line.text;
    }
}

// Several conditions can hold at once, and the title names the strongest. A cancelled dry run with
// 2 failures is "Stopped"; the same run completed is titled as a dry run; without the flag,
// failures or protected items make it partial.
TEST(JunkRemovalCardTexts, FileResultTitleStoppedBeatsDryRunBeatsPartial) {
    using Reason = JunkRemovalTerminationReason;
    struct Case {
        int failures, protections;
        Reason reason;
        bool dryRun;
        std::string title;
        std::string_view symbol;
    };
    const std::vector<Case> cases = {
        {0, 0, Reason::completed, false, "Removal Complete", "checkmark.circle.fill"},
        {2, 0, Reason::cancelled, true, "Stopped", "exclamationmark.triangle.fill"},
        {2, 0, Reason::completed, true, "Dry Run \u00B7 Nothing Deleted",
         "exclamationmark.triangle.fill"},
        {3, 0, Reason::completed, false, "Some Items Were Not Removed",
         "exclamationmark.triangle.fill"},
        // A protected or refused item stayed: not a complete removal.
        {0, 2, Reason::completed, false, "Some Items Were Not Removed",
         "exclamationmark.triangle.fill"},
    };
    for (const auto& c : cases) {
        const auto report =
            testing::removalReport(Category::trashBins, 1, c.failures, c.protections, c.reason);
        EXPECT_EQ(removalResultTitle(report, c.dryRun), c.title);
        // The badge is given the report alone, without the dry-run flag. A dry run with 2 failures
        // therefore keeps the warning triangle even though its title speaks of the dry run.
        EXPECT_EQ(fileResultBadge(report).symbol, c.symbol);
    }
    // In the summary sentence protected items are counted apart: 2 protected and no failures still
    // reads "Failed: 0", with the protected count added at the end.
    const auto onlyProtected = testing::removalReport(Category::trashBins, 0, 0, 2);
    EXPECT_EQ(removalResultSummary(onlyProtected),
              "Succeeded: 0. Failed: 0. Rescan to refresh the Trash list. Protected: 2.");
    const auto dry = testing::removalReport(Category::systemJunk, 2, 1, 0);
    // In a dry run the first label becomes conditional and the released size is forced to 0 B; the
    // same report read as a real run shows 2 MB. The figure row, unlike the summary sentence, adds
    // failures and protected items together, so 1 and 2 give "Not removed" 3.
    EXPECT_EQ(fileResultFigures(dry, true),
              (std::vector<JunkCardFigure>{
                  {"Would delete", "2"}, {"Not removed", "1"}, {"Released", "0 B"}}));
    EXPECT_EQ(fileResultFigures(dry, false)[2].value, "2 MB");
    // Not removed counts what a safety rule kept too.
    EXPECT_EQ(fileResultFigures(testing::removalReport(Category::systemJunk, 2, 1, 2), false)[1],
              (JunkCardFigure{"Not removed", "3"}));
}

// The report's estimate is fixed at 3 MB while each outcome carries 1 MB, whatever the number of
// kinds. The mismatch is useful: a text showing 3 MB took the report's total, and one showing 2 MB
// for two outcomes added them up.
SimulatorRuntimeRemovalReport runtimeReport(std::vector<SimKind> kinds) {
    SimulatorRuntimeRemovalReport report;
    for (SimKind kind : kinds)
        report.outcomes.push_back({"id", "iOS", kind, 1'000'000, ""});
    report.estimatedFreedBytes = 3'000'000;
    return report;
}

TEST(JunkRemovalCardTexts, SimulatorCountsKeepFailuresApartFromRuntimesInUse) {
    using Rows = std::vector<JunkCardFigure>;
    // Without a measurement the freed size falls back to the report's estimate, hence 3 MB and not
    // the 2 MB the two outcomes add up to. Rows with a zero count are left out, so there is no
    // skipped or failed row here.
    EXPECT_EQ(simulatorResultRows(runtimeReport({SimKind::deleted, SimKind::deleted}), false),
              (Rows{{"Deleted", "2"}, {"Freed", "3 MB"}}));
    auto measured = runtimeReport(
        {SimKind::deleted, SimKind::skippedBooted, SimKind::failed, SimKind::blockedParent});
    // A measured value replaces the 3 MB estimate. The four outcomes then split into one deleted,
    // one skipped because it is in use, and two not deleted, since a blocked parent is counted
    // together with a plain failure.
    measured.measuredFreedBytes = 2'000'000;
    EXPECT_EQ(
        simulatorResultRows(measured, false),
        (Rows{
            {"Deleted", "1"}, {"Freed", "2 MB"}, {"Skipped (in use)", "1"}, {"Not deleted", "2"}}));
    // A dry run validates without deleting: its runtimes are counted as would-delete.
    const auto dry =
        runtimeReport({SimKind::wouldDelete, SimKind::wouldDelete, SimKind::failedDryRun});
    // Freed is 0 B although the report still holds an estimate, and a failed validation is counted
    // as not deleted.
    EXPECT_EQ(simulatorResultRows(dry, true),
              (Rows{{"Would delete", "2"}, {"Freed", "0 B"}, {"Not deleted", "1"}}));
    // The note adds up the two would-delete outcomes, 1 MB each, and leaves out the failed one.
    // For a real run there is no note at all, not an empty one.
    EXPECT_EQ(simulatorDryRunNote(dry, true),
              "Dry-run test mode: nothing was actually deleted. Would free about 2 MB.");
    EXPECT_EQ(simulatorDryRunNote(dry, false), std::nullopt);
    EXPECT_EQ(simulatorProgressCounter(2, 3), "2/3");
}

// The retention period is added as seconds to the instant, and the sum is then shown in local
// time. Thirty days from 5 March 13:05Z is 4 April 13:05Z; Berlin has moved to summer time by
// then, so the clock reads 15:05 instead of 14:05. Calendar-day arithmetic would give a different
// hour.
TEST(JunkRemovalCardTexts, ExpiryPreviewAddsExactSecondsAndShowsNoYear) {
    struct Case {
        const char* now;
        CardRetention retention;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"2025-03-05T13:05:00Z", CardRetention::keepSevenDays, "03-12 14:05"},
        {"2025-03-05T13:05:00Z", CardRetention::keepThirtyDays,
         "04-04 15:05"},  // over the DST change
        {"2025-12-28T22:30:00Z", CardRetention::keepSevenDays, "01-04 23:30"},  // over the year end
        {"2025-03-05T13:05:00Z", CardRetention::purgeImmediately, std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares optionals, so immediate purging must yield no text rather than a date equal to
        // now.
        EXPECT_EQ(backupExpiryText(c.retention, cardMoment(c.now), kBerlin), c.text) << c.now;
    }
    EXPECT_EQ(
        retentionSummary(CardRetention::keepSevenDays, cardMoment("2025-03-05T13:05:00Z"), kBerlin),
        "The original binary is kept until 03-12 14:05 and can be restored to its original "
        "path before then.");
}

// Paths are compared case-sensitively: the two identical ones count once and the one with the
// lower-case name counts separately, which makes 2. An empty selection still yields its figures,
// with 0 B in third place.
TEST(JunkRemovalCardTexts, DistinctAppsCompareThePathExactly) {
    std::vector<UniversalBinaryRemovalTarget> targets(3);
    targets[0].appPath = "/Apps/Tool.app";
    targets[1].appPath = "/Apps/Tool.app";
    targets[2].appPath = "/Apps/tool.app";
    EXPECT_EQ(distinctAppCount(targets), 2);
    EXPECT_EQ(safeRemovalFigures({})[2].value, "0 B");
}

// Each success frees 750 MB, so two of them make the 1.5 GB expected below. Retention and expiry
// are set independently, which allows a discarded backup that still carries a date.
UniversalBinaryRemovalSuccess thinned(bool retained, std::optional<const char*> expiry) {
    UniversalBinaryRemovalSuccess success;
    success.freedBytes = 750'000'000;
    success.backupRetained = retained;
    if (expiry)
        success.backupExpiresAt = cardMoment(*expiry);
    return success;
}

// The closing sentence is picked in steps: no successes means no backups; successes with none
// retained means they were deleted at once; retained without a date means they stay until removed
// by hand; otherwise the earliest date among the retained ones is named. In the last row 1 March
// is skipped as discarded, and 12 March comes before 1 April.
TEST(JunkRemovalCardTexts, BinaryResultSummaryRowsAndTheEarliestKeptExpiry) {
    UniversalBinaryRemovalFailure failure{platform::Uuid::random(), "toolbin", "Tool Pro",
                                          "No slice"};
    struct Case {
        std::vector<UniversalBinaryRemovalSuccess> successes;
        std::size_t failures;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {{}, 0, "No new backups were created."},
        {{}, 2, "No new backups were created."},
        {{thinned(false, "2025-01-01T00:00:00Z")},
         1,
         "Backups were deleted immediately by this setting and cannot be restored from the "
         "recovery entry."},
        {{thinned(true, std::nullopt)},
         0,
         "Backups are retained and can be restored or permanently deleted from the recovery "
         "entry."},
        // A discarded backup's date does not count; the earliest kept one does.
        {{thinned(false, "2025-03-01T08:00:00Z"), thinned(true, "2025-03-12T13:05:00Z"),
          thinned(true, std::nullopt), thinned(true, "2025-04-01T08:00:00Z")},
         0,
         "Backups will start auto-cleaning at Mar 12, 2:05\u202FPM; you can restore or "
         "permanently delete them earlier."},
    };
    for (const auto& c : cases) {
        UniversalBinaryRemovalReport report;
        report.successes = c.successes;
        // Repeats one failure as often as the row asks; the summary needs the count and not the
        // details.
        report.failures.assign(c.failures, failure);
        const std::string summary = binaryResultSummary(report, false, kBerlin);
        // The closing sentence may stand anywhere in the summary, while the counts must open it:
        // rfind with position 0 can match only at the very start, which makes it a starts-with
        // test.
        EXPECT_NE(summary.find(c.tail), std::string::npos) << summary;
        EXPECT_EQ(summary.rfind("Succeeded: " + std::to_string(c.successes.size()) +
                                    ". Failed: " + std::to_string(c.failures) + ".",
                                0),
                  0u)
            << summary;
    }
    // A dry run thinned nothing: no released bytes, no backups, but what it would free.
    UniversalBinaryRemovalReport dry;
    // Both entries claim a retained backup, one even with a date, so the expected "No new backups
    // were created." shows that the dry-run flag overrides what the entries say. The same report
    // gives 0 B or 1.5 GB depending on that flag alone.
    dry.successes = {thinned(true, "2025-03-12T13:05:00Z"), thinned(true, std::nullopt)};
    EXPECT_EQ(binaryResultTitle(dry, true), "Dry Run \u00B7 Nothing Deleted");
    EXPECT_EQ(binaryResultFigures(dry, true)[2].value, "0 B");
    EXPECT_EQ(binaryResultFigures(dry, false)[2].value, "1.5 GB");
    EXPECT_EQ(binaryResultSummary(dry, true),
              "Succeeded: 2. Failed: 0. No new backups were created.");
    EXPECT_NE(binaryResultDryRunNote(dry, true)->find("Would free about 1.5 GB."),
              std::string::npos);
    EXPECT_EQ(binaryFailureNameLine(failure), "Tool Pro \u00B7 toolbin");
}

// Builds a receipt whose restorable size is 3 MB minus 1 MB, so 2 MB. The app path contains a
// space to show that names survive it, and no expiry means the backup stays until it is removed by
// hand.
UniversalBinaryThinningReceipt keptBackup(std::optional<const char*> expiry) {
    UniversalBinaryThinningReceipt receipt;
    receipt.id = platform::Uuid::random();
    receipt.createdAt = cardMoment("2025-03-05T13:05:00Z");
    receipt.appPath = "/Applications/Long Tool.app";
    receipt.binaryPath = "/Applications/Long Tool.app/Contents/MacOS/toolbin";
    receipt.removedArchitecture = "x86_64";
    receipt.originalSize = 3'000'000;
    receipt.thinnedSize = 1'000'000;
    if (expiry)
        receipt.backupExpiresAt = cardMoment(*expiry);
    return receipt;
}

// File names may hold characters that alter how a line is displayed. U+202E reverses the text
// after it and a line feed would split the row, so the first is written out as a code point and
// the second as the visible symbol U+240A. The rule has to hold for names given directly in a
// failure, for names taken from a receipt's paths, and in the banner.
TEST(JunkRemovalCardTexts, NamesFromDiskInTheBinaryLinesAreSpelledOut) {
    const UniversalBinaryRemovalFailure failure{platform::Uuid::random(), "tool\nbin",
                                                "Evil\u202Egpj", "No slice"};
    EXPECT_EQ(binaryFailureNameLine(failure), "Evil<U+202E>gpj \u00B7 tool\u240Abin");
    auto receipt = keptBackup(std::nullopt);
    receipt.appPath = "/Applications/Evil\u202Egpj.app";
    receipt.binaryPath = "/Applications/Evil\u202Egpj.app/Contents/MacOS/line1\nline2";
    EXPECT_EQ(recoveryRowNameLine(receipt), "Evil<U+202E>gpj \u00B7 line1\u240Aline2");
    JunkRecoveryBanners banners;
    banners.pendingPurge = receipt;
    const auto texts = recoveryBannerTexts(banners, {receipt});
    ASSERT_TRUE(texts.has_value());
    EXPECT_NE(texts->message.find("After line1\u240Aline2 is deleted"), std::string::npos)
        << texts->message;
}

TEST(JunkRemovalCardTexts, FinalRemovalIsManualExpiredOrADate) {
    const JunkWallTime now = cardMoment("2025-03-10T12:00:00Z");
    EXPECT_EQ(recoveryFinalRemovalText(keptBackup(std::nullopt), now, kBerlin),
              "Final removal: manual");
    // Expiry equal to now already counts as expired, so the boundary belongs to the expired side.
    EXPECT_EQ(recoveryFinalRemovalText(keptBackup("2025-03-10T12:00:00Z"), now, kBerlin),
              "Final removal: expired");
    EXPECT_EQ(recoveryFinalRemovalText(keptBackup("2025-03-12T13:05:00Z"), now, kBerlin),
              "Final removal: Mar 12, 2:05\u202FPM");
    EXPECT_EQ(recoveryRowNameLine(keptBackup(std::nullopt)), "Long Tool \u00B7 toolbin");
    // Joins the architecture, the restorable size, the creation time in Berlin and the
    // final-removal text; that last part is the same string that is checked on its own above.
    EXPECT_EQ(recoveryRowDetailLine(keptBackup(std::nullopt), now, kBerlin),
              "x86_64 removed \u00B7 2 MB restorable \u00B7 Safe removal date Mar 5, 2:05\u202FPM "
              "\u00B7 Final removal: manual");
    // Here the thinned file is 5 bytes larger than the original. The negative difference is shown
    // as 0 B.
    auto grown = keptBackup(std::nullopt);
    grown.thinnedSize = grown.originalSize + 5;
    EXPECT_EQ(recoveryRestorableSizeText(grown), "0 B");
}

// Each flag triple reads restoring, deleting, disabled. An operation on x marks only x as the busy
// one but disables y too, so a second operation cannot be started beside it. Once the state is a
// message, the rows are enabled again.
TEST(JunkRemovalCardTexts, RecoveryBusyFlagsDisableEveryRowWhileAnyOperationRuns) {
    using State = UniversalBinaryRestoreState;
    const auto x = platform::Uuid::random();
    const auto y = platform::Uuid::random();
    struct Case {
        State state;
        JunkRecoveryRowFlags forX, forY;
    };
    const std::vector<Case> cases = {
        {State::browsing(), {false, false, false}, {false, false, false}},
        {State::restoring(x), {true, false, true}, {false, false, true}},
        {State::purging(x), {false, true, true}, {false, false, true}},
        {State::purgingAll(), {false, false, true}, {false, false, true}},
        {State::message(CardMessageKind::restored, "ok"),
         {false, false, false},
         {false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recoveryRowFlags(c.state, x), c.forX);
        EXPECT_EQ(recoveryRowFlags(c.state, y), c.forY);
    }
    EXPECT_EQ(recoveryRowRestoreTitle(recoveryRowFlags(State::restoring(x), x)), "Restoring");
    EXPECT_EQ(recoveryRowDeleteTitle(recoveryRowFlags(State::purging(x), x)), "Deleting");
    // Deleting all sets no row's own deleting flag, so the button keeps its normal title although
    // it is disabled.
    EXPECT_EQ(recoveryRowDeleteTitle(recoveryRowFlags(State::purgingAll(), x)),
              "Permanently Delete");
}

// The two questions exclude each other: asking one withdraws the other, and closing clears both.
// The receipts matter only for the delete-all count, because the single question names the receipt
// it was asked for.
TEST(JunkRemovalCardTexts, OneBannerAtATimeAndDeleteAllCountsEveryReceipt) {
    const std::vector<UniversalBinaryThinningReceipt> receipts = {
        keptBackup(std::nullopt), keptBackup(std::nullopt), keptBackup(std::nullopt)};
    JunkRecoveryBanners banners;
    EXPECT_EQ(recoveryBannerTexts(banners, receipts), std::nullopt);
    banners.askPurgeAll();
    EXPECT_EQ(recoveryBannerTexts(banners, receipts)->message,
              "This will delete 3 backups in the current list. After deletion, these items cannot "
              "be restored from Brivane.");
    // Asked while the delete-all question is still open, so the next check shows that it was
    // replaced and not merely covered.
    banners.askPurge(receipts[1]);
    EXPECT_FALSE(banners.confirmingPurgeAll);
    EXPECT_EQ(recoveryBannerTexts(banners, receipts)->title, "Permanently delete this backup?");
    EXPECT_NE(recoveryBannerTexts(banners, receipts)->message.find("After toolbin is deleted"),
              std::string::npos);
    banners.askPurgeAll();
    EXPECT_FALSE(banners.pendingPurge.has_value());
    banners.close();
    EXPECT_EQ(recoveryBannerTexts(banners, receipts), std::nullopt);
}

// A failure keeps its title in a dry run, while both kinds of success give way to the "nothing
// changed" title. The badge depends on the kind alone, and its tint is the same for success and
// failure; only the symbol differs.
TEST(JunkRemovalCardTexts, RestoreMessageTitlesByKindAndDryRun) {
    struct Case {
        CardMessageKind kind;
        bool dryRun;
        std::string title;
        std::string_view symbol;
    };
    const std::vector<Case> cases = {
        {CardMessageKind::restored, false, "Restore Complete", "checkmark.circle.fill"},
        {CardMessageKind::purged, false, "Backup Deleted", "checkmark.circle.fill"},
        {CardMessageKind::failed, false, "Operation Not Completed",
         "exclamationmark.triangle.fill"},
        {CardMessageKind::restored, true, "Dry Run \u00B7 Nothing Changed",
         "checkmark.circle.fill"},
        {CardMessageKind::purged, true, "Dry Run \u00B7 Nothing Changed", "checkmark.circle.fill"},
        {CardMessageKind::failed, true, "Operation Not Completed", "exclamationmark.triangle.fill"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(restoreMessageTitle(c.kind, c.dryRun), c.title);
        EXPECT_EQ(restoreMessageBadge(c.kind).symbol, c.symbol);
        EXPECT_EQ(restoreMessageBadge(c.kind).tintHex, "79E85F");
    }
}

TEST(JunkRemovalCardTexts, CountTextsHaveOneAndOtherForms) {
    // Returns the three texts in the same order as the pairs listed below, so a new text has to be
    // added in both places. The count must be at least 1: an empty request has no bucket, and
    // at(0) would throw.
    const auto texts = [](std::int64_t count) {
        const auto n = static_cast<std::size_t>(count);
        JunkScopedRemovalRequest request;
        for (std::size_t i = 0; i < n; ++i)
            request.files.push_back({platform::Uuid::random(), "/a", "a", 1, std::nullopt});
        JunkRecoveryBanners banners;
        banners.askPurgeAll();
        // Copies one receipt n times, so the entries share an id; the message depends on how many
        // there are.
        const std::vector<UniversalBinaryThinningReceipt> receipts(n, keptBackup(std::nullopt));
        return std::vector<std::string>{scopedBuckets(request).at(0).countText,
                                        recoveryBannerTexts(banners, receipts)->message,
                                        interruptedRunsMessage(n)};
    };
    testing::expectOneAndOtherForms(
        texts,
        {
            {"1 item", "2 items"},
            {"This will delete 1 backup in the current list. After deletion, this item cannot be "
             "restored from Brivane.",
             "This will delete 2 backups in the current list. After deletion, these items cannot "
             "be "
             "restored from Brivane."},
            {"Detected 1 removal run that did not finish cleanly, possibly because of a crash or "
             "force quit. View diagnostics for details.",
             "Detected 2 removal runs that did not finish cleanly, possibly because of a crash or "
             "force quit. View diagnostics for details."},
        });
}

}  // namespace
}  // namespace brivane
