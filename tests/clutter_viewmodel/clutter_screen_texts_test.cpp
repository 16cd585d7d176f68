/*
 * Checks the wording and button states that the clutter screens derive from plain data, with no
 * window or file system involved. Small builders make a cleanup presentation for one phase, the
 * text function turns it into titles, status lines, byte figures and flags, and tables compare
 * these with exact strings. The report tests do the same for scan results: they fill the lists of
 * a report, or build one from scan output, and read back its summary and notes. Expected strings
 * are spelled out to the character, so a change of wording, digit grouping or rounding in the view
 * model has to be matched here.
 */
#include <gtest/gtest.h>

#include "clutter/viewmodel/clutter_cleanup_texts.h"
#include "clutter/viewmodel/clutter_report.h"
#include "clutter/viewmodel/clutter_review_summary.h"
#include "clutter_viewmodel/clutter_test_items.h"

namespace brivane {
namespace {

using testing::clutterItem;
using Phase = ClutterCleanupPresentation::Phase;
using Indicator = ClutterCleanupTexts::Indicator;

// Only a failed outcome carries an error text, so a success keeps the error field at its default.
ClutterCleanupPresentation::Outcome outcomeOf(bool success) {
    ClutterCleanupPresentation::Outcome outcome;
    outcome.success = success;
    if (!success)
        outcome.error = "denied";
    return outcome;
}

// A finished run of `total` items with `removed` moved and `failed` refused.
ClutterCleanupPresentation finishedRun(int total, int removed, int failed, bool dryRun = false) {
    // The total is set apart from the processed count, which is removed plus failed, so a run can
    // end with items untouched: finishedRun(12, 2, 0) has processed 2 of 12 and reads as stopped
    // early. A single failure is enough to select the phase with errors. The 2048 bytes are a
    // fixed filler that a test overwrites when it checks sizes.
    ClutterCleanupPresentation p;
    p.totalItems = total;
    p.processedItems = removed + failed;
    for (int i = 0; i < removed; ++i)
        p.outcomes.push_back(outcomeOf(true));
    for (int i = 0; i < failed; ++i)
        p.outcomes.push_back(outcomeOf(false));
    p.phase = failed > 0 ? Phase::completedWithErrors() : Phase::completed();
    p.isDryRun = dryRun;
    p.processedBytes = 2048;
    return p;
}

// One row of the table below. It is filled by position, so a field added or moved here shifts the
// meaning of every row; title, primary and secondary share a type, and the compiler would not
// notice if two of them were swapped.
struct CleanupTextCase {
    const char* name;
    ClutterCleanupPresentation presentation;
    bool showingLog;
    std::string title;
    std::string primary;
    std::string secondary;
    Indicator indicator;
};

// Leaves both byte fields at their defaults; a test that checks sizes must set them itself.
ClutterCleanupPresentation preparing(int seconds, int items) {
    ClutterCleanupPresentation p;
    p.phase = Phase::preparing(seconds);
    p.totalItems = items;
    return p;
}

ClutterCleanupPresentation preparingThreeOfTwelve() {
    return preparing(3, 12);
}

// Passing nullopt stands for a run that has started but has no current item to show yet. The
// category is set because the secondary status line shows its title.
ClutterCleanupPresentation running(std::optional<std::string> name) {
    ClutterCleanupPresentation p;
    p.phase = Phase::running();
    p.totalItems = 4;
    p.category = ClutterManagerCategory::downloads;
    p.currentItemName = std::move(name);
    return p;
}

// Takes its argument by value and returns the changed copy, so it can wrap another builder within
// a table row.
ClutterCleanupPresentation dryRun(ClutterCleanupPresentation p) {
    p.isDryRun = true;
    return p;
}

TEST(ClutterCleanupTexts, EachPhaseSaysWhatHappened) {
    // Success and failure counts come from the outcomes: 1,204 and 3 of 1,207. The stopped row has
    // 2 successes out of 12, hence 10 left in place. The row with the log shown repeats the input
    // of the row with errors, and only its title differs, so the log view must leave both status
    // lines alone.
    const std::vector<CleanupTextCase> cases = {
        {"countdown", preparingThreeOfTwelve(), false, "Moving to the Trash in 3 seconds...",
         "About to move 12 items to the Trash", "Click Stop to cancel", Indicator::secondsLeft},
        // A dry run moves nothing, and its countdown says so.
        {"countdown, dry run", dryRun(preparingThreeOfTwelve()), false, "Dry run in 3 seconds...",
         "Dry run: 12 items would move to the Trash", "Click Stop to cancel",
         Indicator::secondsLeft},
        {"last second, dry run", dryRun(preparing(1, 1)), false, "Dry run in 1 second...",
         "Dry run: 1 item would move to the Trash", "Click Stop to cancel", Indicator::secondsLeft},
        {"running", running("a.zip"), false, "Moving files to the Trash...", "a.zip",
         ClutterManagerCategory::downloads.title(), Indicator::spinner},
        {"running, dry run", dryRun(running("a.zip")), false, "Dry run: checking files...", "a.zip",
         ClutterManagerCategory::downloads.title(), Indicator::spinner},
        {"running, no name yet", running(std::nullopt), false, "Moving files to the Trash...",
         "Processing", ClutterManagerCategory::downloads.title(), Indicator::spinner},
        {"completed", finishedRun(5, 5, 0), false, "Removal Complete", "5 items",
         "Removed Successfully", Indicator::checkmark},
        {"with errors, counts grouped", finishedRun(1207, 1204, 3), false,
         "Removal Complete with Some Failures", "Succeeded 1,204 · Failed 3",
         "Some items could not be removed", Indicator::warning},
        {"log shown", finishedRun(1207, 1204, 3), true, "Clutter Log", "Succeeded 1,204 · Failed 3",
         "Some items could not be removed", Indicator::warning},
        {"nothing moved", finishedRun(2, 0, 2), false, "Nothing Was Moved to the Trash",
         "Succeeded 0 · Failed 2", "Some items could not be removed", Indicator::warning},
        {"dry run", finishedRun(3, 3, 0, true), false, "Dry Run Complete", "3 items",
         "Nothing was moved (dry run)", Indicator::checkmark},
        {"stopped early", finishedRun(12, 2, 0), false, "Removal Complete", "2 items",
         "Stopped; 10 items were left in place", Indicator::checkmark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClutterCleanupTexts texts = clutterCleanupTexts(c.presentation, c.showingLog);
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.primaryStatus, c.primary);
        EXPECT_EQ(texts.secondaryStatus, c.secondary);
        EXPECT_EQ(texts.indicator, c.indicator);
        // In these phases the buttons depend on one thing, whether the run has finished: Done and
        // the log toggle appear together, and Stop is their opposite. The confirming phase breaks
        // this pairing and has its own test below.
        const bool finished = c.presentation.phase.isFinished();
        EXPECT_EQ(texts.showsDone, finished);
        EXPECT_EQ(texts.showsLogToggle, finished);
        EXPECT_EQ(texts.showsStop, !finished);
    }
}

TEST(ClutterCleanupTexts, TheCountdownShowsItsSecondsAndNoBytesYet) {
    const ClutterCleanupTexts texts = clutterCleanupTexts(preparingThreeOfTwelve(), false);
    EXPECT_EQ(texts.indicatorText, "3 s");
    // The builder sets 12 items but no byte total, so the figure stays at zero despite the item
    // count.
    EXPECT_EQ(texts.processedBytes, "0 B");
    EXPECT_EQ(clutterCleanupTexts(finishedRun(1, 1, 0), false).logToggleText, "View Log");
    EXPECT_EQ(clutterCleanupTexts(finishedRun(1, 1, 0), true).logToggleText, "Hide Log");
}

TEST(ClutterCleanupTexts, TheRowsFigureCountsWhatItsItemsHold) {
    // Replaces both byte fields, including the filler value a finished run starts with, so each
    // row states its own sizes.
    const auto withBytes = [](ClutterCleanupPresentation p, std::int64_t total,
                              std::int64_t processed) {
        p.totalBytes = total;
        p.processedBytes = processed;
        return p;
    };
    // The figure switches source with the phase: a countdown shows the total, since nothing is
    // processed yet, while a running cleanup shows the processed bytes. Units are decimal and
    // rounded: 57,671,680 bytes is 57.67 million and reads 58 MB, where binary units would give
    // 55. The indicator text is filled only while seconds are counted down.
    const struct {
        const char* name;
        ClutterCleanupPresentation presentation;
        std::string bytes;
        std::string indicator;
    } cases[] = {
        // "3 items would move": the 58 MB they hold, before any has moved.
        {"countdown", withBytes(preparing(2, 3), 57'671'680, 0), "58 MB", "2 s"},
        {"countdown, dry run", withBytes(dryRun(preparing(2, 3)), 57'671'680, 0), "58 MB", "2 s"},
        {"last second", withBytes(preparing(1, 1), 2048, 0), "2 KB", "1 s"},
        {"running", withBytes(running("a.zip"), 57'671'680, 1'048'576), "1 MB", ""},
        {"completed", withBytes(finishedRun(3, 3, 0), 57'671'680, 57'671'680), "58 MB", ""},
        {"dry run", withBytes(finishedRun(3, 3, 0, true), 57'671'680, 57'671'680), "58 MB", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClutterCleanupTexts texts = clutterCleanupTexts(c.presentation, false);
        EXPECT_EQ(texts.processedBytes, c.bytes);
        EXPECT_EQ(texts.indicatorText, c.indicator);
    }
}

TEST(ClutterReviewSummary, AnEmptyReportOffersNothing) {
    const ClutterReviewSummary summary = clutterReviewSummary(ClutterReport::empty());
    EXPECT_EQ(summary.fileCount, 0u);
    EXPECT_EQ(summary.headline, "No files need organizing.");
    EXPECT_FALSE(summary.viewAllEnabled);
    // Pairs each card with its expected title and subtitle, in that order.
    const std::vector<std::pair<ClutterReviewCardSummary, std::pair<const char*, const char*>>>
        cards = {
            {summary.duplicates,
             {"No Duplicate Files Found", "This scan did not find duplicate files."}},
            {summary.largeOldFiles,
             {"No Large & Old Files Found", "Recently used large files do not appear here."}},
            {summary.downloads, {"No Downloads to Organize", "Downloads looks clean for now."}},
            {summary.similarImages,
             {"No Similar Photos Found", "This scan found no similar photos to review."}},
        };
    for (const auto& [card, texts] : cards) {
        EXPECT_FALSE(card.found);
        EXPECT_FALSE(card.checkEnabled);
        EXPECT_EQ(card.title, texts.first);
        EXPECT_EQ(card.subtitle, texts.second);
    }
}

// Each list says when the walks behind it could not read some folders, for want of
// access or of descriptors; the count comes from the scan as its walks gave it and stays
// through a removal.
TEST(ClutterReportTexts, EachListNamesTheFoldersItsWalksCouldNotRead) {
    using platform::FolderTreeWalkEnd;
    // Each list gets a different walk ending, and the note follows the count alone: a complete
    // walk with 1 unread folder still gets a note, while a stopped one with 0 gets none.
    ClutterScanOutput output;
    output.reads.largeOldFiles = {FolderTreeWalkEnd::outOfDescriptors, 3};
    output.reads.duplicates = {FolderTreeWalkEnd::complete, 1};
    output.reads.similarImages = {FolderTreeWalkEnd::stopped, 0};
    output.reads.downloads = {FolderTreeWalkEnd::rootUnreadable, 1};
    // The removal below needs a listed item to take out; this is the only one, yet the count of 3
    // must survive it.
    output.largeOldFiles = {
        clutterItem("/h/old.iso", 1000, ClutterFileKind::largeOld, std::nullopt, "")};
    const ClutterReport report = ClutterReport::fromOutput(output);
    struct Case {
        ClutterManagerCategory category;
        std::optional<std::string> note;
    };
    // Covers singular and plural wording, and nullopt, which means no note at all rather than an
    // empty one.
    for (const Case& c : std::vector<Case>{
             {ClutterManagerCategory::largeOldFiles,
              "3 folders could not be read; files in them are not listed."},
             {ClutterManagerCategory::duplicates,
              "1 folder could not be read; files in it are not listed."},
             {ClutterManagerCategory::similarImages, std::nullopt},
             {ClutterManagerCategory::downloads,
              "1 folder could not be read; files in it are not listed."},
         }) {
        EXPECT_EQ(unreadableFoldersNote(report, c.category), c.note) << c.category.title();
        EXPECT_EQ(
            unreadableFoldersNote(report.removing({platform::FileURL("/h/old.iso")}), c.category),
            c.note)
            << c.category.title();
    }
    EXPECT_EQ(
        unreadableFoldersNote(ClutterReport::fromOutput({}), ClutterManagerCategory::largeOldFiles),
        std::nullopt);
}

TEST(ClutterReviewSummary, AFileInTwoListsCountsOnceInTheHeadline) {
    ClutterReport report;
    // Two copies of one file; one of them also stands in Downloads.
    report.duplicates = {
        clutterItem("/h/Downloads/a.zip", 1000, ClutterFileKind::duplicate, std::nullopt, "g1"),
        clutterItem("/h/Documents/a.zip", 1000, ClutterFileKind::duplicate, std::nullopt, "g1")};
    report.downloads = {clutterItem("/h/Downloads/a.zip", 1000, ClutterFileKind::download),
                        clutterItem("/h/Downloads/b.dmg", 3000, ClutterFileKind::download)};
    report.largeOldFiles = {clutterItem("/h/Movies/m.mov", 5000, ClutterFileKind::largeOld)};
    const ClutterReviewSummary summary = clutterReviewSummary(report);
    // The lists hold 2 + 2 + 1 = 5 entries, but the zip in Downloads stands in two of them under
    // one path, leaving 4. The copy in Documents has another path and counts separately.
    EXPECT_EQ(summary.fileCount, 4u);
    EXPECT_EQ(summary.headline,
              "You have 4 files to organize.\nUse quick recommendations or review manually.");
    EXPECT_TRUE(summary.viewAllEnabled);
    EXPECT_EQ(summary.duplicates.title, "Found 2 duplicate files");
    EXPECT_EQ(summary.duplicates.subtitle, duplicatesFoundSubtitle(report));
    // Cards do not share the headline's deduplication: Downloads counts its full 1000 + 3000
    // bytes, including the file also listed as a duplicate.
    EXPECT_EQ(summary.downloads.title, "Found 4 KB of Downloads");
    EXPECT_EQ(summary.largeOldFiles.title, "Found 5 KB of Large & Old Files");
    EXPECT_TRUE(summary.downloads.checkEnabled);
    EXPECT_FALSE(summary.similarImages.checkEnabled);
    EXPECT_EQ(summary.similarImages.title, "No Similar Photos Found");
}

TEST(ClutterCleanupTexts, TheQuestionNamesTheGroupsAndOffersOnlyCancelOrMoveAllCopies) {
    ClutterCleanupPresentation p;
    p.phase = Phase::confirming();
    // The whole run takes 4 MB; the groups asked about hold less.
    p.totalItems = 9;
    p.totalBytes = 4'000'000;
    struct Case {
        const char* name;
        std::vector<ClutterLastCopyGroup> groups;
        std::string primary;
        std::string secondary;
        std::string bytes;
    };
    // The last member, left empty here, plays no part in the expected texts.
    const auto group = [](const char* name, int count, std::int64_t bytes) {
        return ClutterLastCopyGroup{name, count, bytes, {}};
    };
    // Three names at most are written out, so five groups leave "2 more". The second line counts
    // groups, not copies: 5 files, although the copies add up to 11. Sizes are summed over the
    // groups, 5 × 1000 giving 5 KB, not taken from the run's 4 MB.
    const std::vector<Case> cases = {
        {"one",
         {group("a.pdf", 2, 2'000'000)},
         "[a.pdf]",
         "No copy of this file would be kept",
         "2 MB"},
        {"five",
         {group("a.pdf", 2, 1000), group("b.png", 2, 1000), group("c.jpg", 3, 1000),
          group("d.mov", 2, 1000), group("e.zip", 2, 1000)},
         "[a.pdf], [b.png], [c.jpg], and 2 more",
         "No copy of these 5 files would be kept",
         "5 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The presentation is shared by the rows, and only its groups are replaced each time.
        p.lastCopyGroups = c.groups;
        // The brackets show that each name goes through the caller's formatter before it is joined
        // into the sentence.
        const ClutterCleanupTexts texts =
            clutterCleanupTexts(p, false, [](const std::string& name) { return "[" + name + "]"; });
        EXPECT_EQ(texts.title, "Move All Copies to the Trash?");
        EXPECT_EQ(texts.primaryStatus, c.primary);
        EXPECT_EQ(texts.secondaryStatus, c.secondary);
        EXPECT_EQ(texts.indicator, Indicator::warning);
        EXPECT_EQ(texts.processedBytes, c.bytes);
        EXPECT_TRUE(texts.showsConfirmation);
        EXPECT_EQ(texts.confirmText, "Move All Copies");
        EXPECT_EQ(texts.cancelText, "Cancel");
        // The run has not finished, yet Stop is hidden: the question is answered with its own two
        // buttons.
        EXPECT_FALSE(texts.showsStop);
        EXPECT_FALSE(texts.showsDone);
        EXPECT_FALSE(texts.showsLogToggle);
    }
}

}  // namespace
}  // namespace brivane
