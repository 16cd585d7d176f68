/*
 * Pins the words, colours, button states and layout that the review, the removal result and the
 * safety tiers show. The functions under test take plain values (a scan state, byte totals, item
 * counts, a removal report) and return text or small structs, so most tests are tables of inputs
 * with the expected result beside them. The removal tests start from reports built by a shared
 * helper and alter single fields to reach a case. The last test follows one set of targets from
 * the card through the confirmation and the manager's footer to the result, where the share taken
 * from the Trash has to read the same.
 */
#include "junk/viewmodel/junk_review_texts.h"

#include <gtest/gtest.h>

#include "junk/viewmodel/junk_manager_rules.h"
#include "junk/viewmodel/junk_removal_card_texts.h"
#include "junk/viewmodel/junk_safety_tier.h"
#include "junk_test_support.h"
#include "support/temp_dir.h"

namespace brivane {
namespace {

using Category = JunkCleanupManagerCategory;
using State = JunkCleanupState;

// The state is looked at before the total: a failure gives the same headline with 5 MB found as
// with none. A stopped scan keeps its finding if it has one and says "No results" only at 0. The
// subtitle depends on the state alone.
TEST(JunkReviewTexts, HeadlineAFailureBeatsAFindingAndAStoppedEmptyScanSaysNoResults) {
    struct Case {
        State state;
        std::int64_t total;
        std::string headline;
        std::optional<std::string> subtitle;
    };
    // Sizes use steps of 1000, so 1'200'000'000 bytes read as 1.2 GB.
    const std::vector<Case> cases = {
        {State::failed("Disk vanished"), 5'000'000, "Junk scan did not finish.\nDisk vanished", {}},
        {State::failed("Disk vanished"), 0, "Junk scan did not finish.\nDisk vanished", {}},
        {State::review(), 5'000'000, "Your Mac has 5 MB of junk files.", {}},
        {State::cancelled(), 1'200'000'000, "Your Mac has 1.2 GB of junk files.", "Scan stopped"},
        {State::cancelled(), 0, "No results", "Scan stopped"},
        {State::review(), 0, "No junk files need cleaning.", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reviewHeadline(c.state, c.total), c.headline) << c.state.description();
        EXPECT_EQ(reviewStoppedSubtitle(c.state), c.subtitle) << c.state.description();
    }
}

// A scan that could not read everything says so under the headline, and one that found
// nothing does not claim there is nothing.
TEST(JunkReviewTexts, WhatTheScanCouldNotReadIsSaidUnderTheHeadline) {
    using platform::FolderTreeWalkEnd;
    using Read = platform::FolderTreeWalkResult;
    struct Case {
        State state;
        std::int64_t total;
        Read read;
        std::string headline;
        std::optional<std::string> note;
    };
    // Two rules meet in this table. The headline changes only for a finished scan with a total of
    // 0 that missed something; a finding, a stop or a failure keeps its usual words. The note
    // looks only at the read result: a count above 0 is named whatever ended the walk, even a
    // complete one, and with a count of 0 a passed deadline has a sentence of its own.
    const std::vector<Case> cases = {
        {State::review(), 5'000'000, {}, "Your Mac has 5 MB of junk files.", {}},
        {State::review(), 0, {}, "No junk files need cleaning.", {}},
        {State::review(),
         5'000'000,
         {FolderTreeWalkEnd::outOfDescriptors, 12},
         "Your Mac has 5 MB of junk files.",
         "12 folders could not be read; junk in them is not counted."},
        {State::review(),
         0,
         {FolderTreeWalkEnd::outOfDescriptors, 1},
         "No junk files found in the folders that could be read.",
         "1 folder could not be read; junk in it is not counted."},
        {State::review(),
         0,
         {FolderTreeWalkEnd::complete, 2},
         "No junk files found in the folders that could be read.",
         "2 folders could not be read; junk in them is not counted."},
        {State::review(),
         3000,
         {FolderTreeWalkEnd::pastDeadline, 0},
         "Your Mac has 3 KB of junk files.",
         "Some folders took too long to read; their junk is counted in part."},
        // A walk a task ended on purpose leaves nothing out.
        {State::review(), 0, {FolderTreeWalkEnd::stopped, 0}, "No junk files need cleaning.", {}},
        {State::cancelled(),
         0,
         {FolderTreeWalkEnd::outOfDescriptors, 4},
         "No results",
         "4 folders could not be read; junk in them is not counted."},
        {State::failed("Disk vanished"),
         0,
         {FolderTreeWalkEnd::outOfDescriptors, 4},
         "Junk scan did not finish.\nDisk vanished",
         "4 folders could not be read; junk in them is not counted."},
    };
    // The folder count is printed as well, because several rows share the same state and could not
    // be told apart in a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(reviewHeadline(c.state, c.total, c.read), c.headline)
            << c.state.description() << " " << c.read.unreadableFolders;
        EXPECT_EQ(reviewUnreadNote(c.read), c.note)
            << c.state.description() << " " << c.read.unreadableFolders;
    }
}

// The switch lies between 0 and 1 byte, and both functions have to turn at the same point, or an
// enabled button would look dimmed.
TEST(JunkReviewTexts, ViewAllFollowsTheEngineTotalAndIsDimmedWhileDisabled) {
    EXPECT_FALSE(reviewViewAllEnabled(0));
    EXPECT_DOUBLE_EQ(reviewViewAllOpacity(0), 0.55);
    EXPECT_TRUE(reviewViewAllEnabled(1));
    EXPECT_DOUBLE_EQ(reviewViewAllOpacity(1), 1.0);
}

TEST(JunkReviewTexts, CardTitlesAndSubtitlesFollowSizeAndItemCountSeparately) {
    struct Case {
        std::string card;
        std::string title;
        std::string subtitle;
    };
    // The texts are computed while this table is built and compared by position with the list
    // below, so a row added here needs its partner at the same index there.
    const std::vector<Case> cases = {
        {"system, found", systemCardTitle(2'000'000), systemCardSubtitle(2'000'000)},
        {"system, empty", systemCardTitle(0), systemCardSubtitle(0)},
        {"trash, found", wideCardTitle(Category::trashBins, 3000),
         wideCardSubtitle(Category::trashBins, 3000, 2)},
        // Items whose total is 0 still read as empty.
        {"trash, items of 0 B", wideCardTitle(Category::trashBins, 0),
         wideCardSubtitle(Category::trashBins, 0, 4)},
        {"mail wide, found", wideCardTitle(Category::mailAttachments, 999),
         wideCardSubtitle(Category::mailAttachments, 999, 1)},
        {"mail wide, no items", wideCardTitle(Category::mailAttachments, 999),
         wideCardSubtitle(Category::mailAttachments, 999, 0)},
        {"xcode small, found", smallCardTitle(Category::xcodeJunk, 7'000'000'000),
         smallCardSubtitle(Category::xcodeJunk, 3)},
        // The title follows the size, the subtitle the item count.
        {"xcode small, items of 0 B", smallCardTitle(Category::xcodeJunk, 0),
         smallCardSubtitle(Category::xcodeJunk, 3)},
        {"binaries small, no items", smallCardTitle(Category::universalBinaries, 0),
         smallCardSubtitle(Category::universalBinaries, 0)},
        {"mail small", smallCardTitle(Category::mailAttachments, 1),
         smallCardSubtitle(Category::mailAttachments, 1)},
    };
    // Mail's subtitle is taken from the category's own text instead of being spelled out, so
    // rewording that text does not break these rows. The wide card needs both a size and items for
    // it: 999 B with 0 items still has the "Found" title but says there is nothing to act on.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Found 2 MB of System Junk", "Clean up obsolete files generated by the system and apps."},
        {"No System Junk Found",
         "Caches, logs, and temporary files do not currently have obvious cleanup candidates."},
        {"Found 3 KB in Trash",
         "Permanently delete Trash contents to stop them from taking up disk space."},
        {"No Trash Found", "All Trash locations are currently empty."},
        {"Found 999 B in Mail Attachments", subtitle(Category::mailAttachments)},
        {"Found 999 B in Mail Attachments", "No actionable items in this scan."},
        {"Found 7.0 GB in Xcode Junk",
         "Check Derived Data, simulator caches, and device support files."},
        {"No Xcode Junk Found", "Check Derived Data, simulator caches, and device support files."},
        {"No Universal Binaries Found", "No actionable items in this scan."},
        {"Found 1 B in Mail Attachments", subtitle(Category::mailAttachments)},
    };
    // Stops the test before the loop could index past the shorter list.
    ASSERT_EQ(cases.size(), expected.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].title, expected[i].first) << cases[i].card;
        EXPECT_EQ(cases[i].subtitle, expected[i].second) << cases[i].card;
    }
}

// In each pair the first value is Check and the second is Clean. The system card takes the number
// of selected items for Clean, the wide card a flag worked out by its caller, and the small card
// offers no Clean in either row.
TEST(JunkReviewTexts, CheckNeedsASizeAndCleanFollowsItsOwnRule) {
    struct Case {
        std::string card;
        JunkCardButtons buttons;
        JunkCardButtons expected;
    };
    // The negative size separates two conditions that agree elsewhere: with -5 Check is on, so it
    // asks for a size other than 0, while Clean stays off despite its flag, so it asks for one
    // above 0.
    const std::vector<Case> cases = {
        {"system, found, selected", systemCardButtons(10, 2), {true, true}},
        {"system, found, nothing selected", systemCardButtons(10, 0), {true, false}},
        // Items of 0 B that are selected: Check off, Clean still there.
        {"system, 0 B, selected", systemCardButtons(0, 1), {false, true}},
        {"wide, found, clean enabled", wideCardButtons(10, true), {true, true}},
        {"wide, found, clean off", wideCardButtons(10, false), {true, false}},
        {"wide, 0 B, clean enabled", wideCardButtons(0, true), {false, false}},
        {"wide, negative size", wideCardButtons(-5, true), {true, false}},
        {"small, found", smallCardButtons(10), {true, false}},
        {"small, 0 B", smallCardButtons(0), {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.buttons, c.expected) << c.card;
    }
}

// The block is the area less 88 across and 10 down, kept within 760 to 1080 wide and 340 to 430
// high. It sits at the top, and its x is half of the width left over but never below 0.
TEST(JunkReviewTexts, CardBlockIsClampedAndSplitIntoItsFourCards) {
    struct Case {
        double width;
        double height;
        double blockWidth;
        double blockHeight;
        double x;
    };
    // For 2000 x 1000 the width is capped at 1080, which leaves (2000 - 1080) / 2 = 460 on the
    // left. For 400 x 200 the same sum would be -180, so x stays 0 and the block runs past the
    // right edge.
    const std::vector<Case> cases = {
        {400, 200, 760, 340, 0},       // smaller than the minimum: kept, from the left
        {848, 350, 760, 340, 44},      // exactly the minimum plus the margins
        {1000, 400, 912, 390, 44},     // in between: area less the margins
        {1168, 440, 1080, 430, 44},    // exactly the maximum plus the margins
        {2000, 1000, 1080, 430, 460},  // larger: capped, centred across
    };
    for (const auto& c : cases) {
        const JunkCardBlockGeometry g = cardBlockGeometry(c.width, c.height);
        // Adds the size of the area to any failure reported in this pass of the loop.
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(g.block, (JunkCardRect{c.x, 0, c.blockWidth, c.blockHeight}));
        // At the minimum width of 760 this is 258.4, which leaves 760 - 258.4 - 16 = 485.6 for the
        // right column.
        const double left = 0.34 * c.blockWidth;
        const double right = c.blockWidth - left - 16;
        EXPECT_EQ(g.systemJunk, (JunkCardRect{c.x, 0, left, c.blockHeight}));
        EXPECT_DOUBLE_EQ(g.trash.x, c.x + left + 16);
        EXPECT_DOUBLE_EQ(g.trash.width, right);
        // The shares 0.48 and 0.52 add up to 1 once the gap is taken off. With a height of 340 the
        // rows are 155.52 and 168.48, and with the 16 between them they fill the block exactly.
        EXPECT_DOUBLE_EQ(g.trash.height, 0.48 * (c.blockHeight - 16));
        // The two small cards share the row below the Trash card equally, 16 apart, and
        // the right column ends where the block does.
        EXPECT_DOUBLE_EQ(g.universalBinaries.y, g.trash.height + 16);
        EXPECT_DOUBLE_EQ(g.universalBinaries.height, 0.52 * (c.blockHeight - 16));
        EXPECT_DOUBLE_EQ(g.universalBinaries.width, g.xcodeJunk.width);
        EXPECT_DOUBLE_EQ(g.xcodeJunk.x, g.universalBinaries.x + g.universalBinaries.width + 16);
        EXPECT_DOUBLE_EQ(g.xcodeJunk.x + g.xcodeJunk.width, c.x + c.blockWidth);
        EXPECT_DOUBLE_EQ(g.xcodeJunk.y + g.xcodeJunk.height, c.blockHeight);
    }
}

// The report is for Trash and ends normally unless told otherwise. The tests below rely on what
// the shared helper fills in: rows named ok-N, bad-N and kept-N, and successes that add up to 1 MB
// each.
JunkFileRemovalReport reportWith(
    int successes, int failures, int protections,
    JunkRemovalTerminationReason reason = JunkRemovalTerminationReason::completed) {
    return testing::removalReport(Category::trashBins, successes, failures, protections, reason);
}

// Works on its own copy, so the report can be built and altered in one expression inside a table.
JunkFileRemovalReport unrecorded(JunkFileRemovalReport report) {
    report.journalComplete = false;
    return report;
}

// Failures and protections are added into one number: one of each reads as "2 not removed". For
// the title a stop comes before a dry run, and a dry run before failures; the second line puts the
// dry run first, so a stopped dry run has the title "Stopped" above the dry-run sentence.
TEST(JunkExecutionTexts, TitleSecondaryLineAndBadgeOfEveryKindOfRun) {
    using Reason = JunkRemovalTerminationReason;
    struct Case {
        std::string run;
        JunkFileRemovalReport report;
        bool dryRun;
        std::string title;
        std::string secondary;
        bool clean;
    };
    // An incomplete journal leaves the title alone, adds a line and takes away the check mark. A
    // run that handled nothing at all counts as a success.
    const std::vector<Case> cases = {
        {"clean", reportWith(3, 0, 0), false, "Cleanup Complete", "Cleaned successfully", true},
        {"partial", reportWith(3, 2, 0), false, "Some Items Were Not Removed",
         "Cleaned 3, 2 not removed", false},
        // Kept by a safety rule, refused before removal started included: not removed.
        {"protected", reportWith(3, 0, 2), false, "Some Items Were Not Removed",
         "Cleaned 3, 2 not removed", false},
        {"only refused", reportWith(0, 0, 1), false, "Some Items Were Not Removed",
         "Cleaned 0, 1 not removed", false},
        {"failed and protected", reportWith(1, 1, 1), false, "Some Items Were Not Removed",
         "Cleaned 1, 2 not removed", false},
        {"journal incomplete", unrecorded(reportWith(3, 0, 0)), false, "Cleanup Complete",
         "Cleaned successfully\nThe cleanup journal could not record all of this run; the disk "
         "may be full.",
         false},
        // A stopped run never reads as a success.
        {"stopped", reportWith(4, 0, 0, Reason::cancelled), false, "Stopped",
         "Cleaned 4 before stopping", false},
        {"stopped with failures", reportWith(4, 1, 0, Reason::cancelled), false, "Stopped",
         "Cleaned 4, 1 not removed", false},
        {"dry run", reportWith(3, 0, 0), true, "Dry Run \u00B7 Nothing Deleted",
         "Dry-run test mode: nothing was actually deleted.", true},
        {"dry run with failures", reportWith(3, 1, 0), true, "Dry Run \u00B7 Nothing Deleted",
         "Dry-run test mode: nothing was actually deleted; 1 would not be removed.", false},
        {"dry run with a refusal", reportWith(3, 0, 1), true, "Dry Run \u00B7 Nothing Deleted",
         "Dry-run test mode: nothing was actually deleted; 1 would not be removed.", false},
        {"dry run stopped", reportWith(3, 0, 0, Reason::cancelled), true, "Stopped",
         "Dry-run test mode: nothing was actually deleted.", false},
        {"nothing at all", reportWith(0, 0, 0), false, "Cleanup Complete", "Cleaned successfully",
         true},
    };
    // The check mark has two different colours; the warning repeats one colour in both places.
    const JunkExecutionBadge check{"checkmark.circle.fill", "B7FF8A", "79E85F"};
    const JunkExecutionBadge warning{"exclamationmark.triangle.fill", "FFD166", "FFD166"};
    for (const auto& c : cases) {
        EXPECT_EQ(executionResultTitle(c.report, c.dryRun), c.title) << c.run;
        EXPECT_EQ(executionSecondaryLine(c.report, c.dryRun), c.secondary) << c.run;
        // The badge is not told about the dry run: a dry run without refusals earns the same check
        // mark as a real one.
        EXPECT_EQ(executionBadge(c.report), c.clean ? check : warning) << c.run;
    }
}

// One report gives both figures. Its 100 successes add up to 100 MB, also beyond the 40 that the
// log lists, while the dry run shows the 9 MB estimate the report carries.
TEST(JunkExecutionTexts, PrimaryLineSumsEverySuccessOrTakesTheEstimateInADryRun) {
    JunkFileRemovalReport report = reportWith(100, 0, 0);
    EXPECT_EQ(executionPrimaryLine(report, false), "100 MB of Trash");
    EXPECT_EQ(executionPrimaryLine(report, true), "9 MB of Trash");
}

TEST(JunkExecutionTexts, PrimaryLineSaysJunkOnlyWhereTheTitleDoesNot) {
    // System Junk and Xcode Junk already end in the word, and Trash goes without it; only the
    // other two titles have "junk" added.
    const std::pair<Category, const char*> cases[] = {
        {Category::systemJunk, "100 MB of System Junk"},
        {Category::mailAttachments, "100 MB of Mail Attachments junk"},
        {Category::trashBins, "100 MB of Trash"},
        {Category::universalBinaries, "100 MB of Universal Binaries junk"},
        {Category::xcodeJunk, "100 MB of Xcode Junk"},
    };
    // A category added to the list without a line here fails at this point instead of going
    // untested.
    ASSERT_EQ(std::size(cases), allJunkCleanupManagerCategories().size());
    for (const auto& [category, line] : cases) {
        JunkFileRemovalReport report = reportWith(100, 0, 0);
        // The helper builds a Trash report, so the category is replaced while the successes and
        // their sizes stay the same.
        report.category = category;
        EXPECT_EQ(executionPrimaryLine(report, false), line);
    }
}

TEST(JunkExecutionTexts, RunningTitleAndCountOnlyWithATotal) {
    EXPECT_EQ(executionRunningTitle(Category::systemJunk), "Cleaning System Junk\u2026");
    // A total of 0 means there is nothing to count against, so no text is shown instead of "0/0".
    // Progress of 0 with a known total is still shown.
    EXPECT_EQ(executionCountText(0, 0), std::nullopt);
    EXPECT_EQ(executionCountText(3, 7), "3/7");
    EXPECT_EQ(executionCountText(0, 1), "0/1");
}

// Each group has a limit of its own, so many successes cannot push the failures out of the log:
// 100, 30 and 30 entries become 40 + 20 + 20 = 80 rows.
TEST(JunkExecutionTexts, LogListsFortyTwentyAndTwentyRowsInGroupOrder) {
    const auto rows = executionLogRows(reportWith(100, 30, 30));
    ASSERT_EQ(rows.size(), 80u);
    using Kind = JunkExecutionLogRow::Kind;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows 0 to 39 are successes, 40 to 59 failures and 60 to 79 protections.
        const Kind expected = i < 40 ? Kind::success : i < 60 ? Kind::failure : Kind::protection;
        EXPECT_EQ(rows[i].kind, expected) << i;
    }
    EXPECT_EQ(rows[0].text, "ok-0");
    EXPECT_EQ(rows[0].path, "/t/ok-0");
    EXPECT_EQ(rows[39].text, "ok-39");
    EXPECT_EQ(rows[40].text, "bad-0 \u2014 In use");
    EXPECT_EQ(rows[40].symbol, "xmark");
    // Row 79 is the twentieth protection, kept-19, as its group starts at row 60.
    EXPECT_EQ(rows[79].text, "kept-19 \u2014 Protected");
    EXPECT_EQ(rows[79].symbol, "shield.lefthalf.filled");
    EXPECT_DOUBLE_EQ(rows[79].symbolOpacity, 0.45);

    EXPECT_TRUE(executionLogRows(reportWith(0, 0, 0)).empty());
    // Below the limits nothing is padded or dropped: 2 + 1 rows.
    EXPECT_EQ(executionLogRows(reportWith(2, 1, 0)).size(), 3u);
}

// One odd name in each group, so the three ways a row is built are covered. A line feed becomes
// its visible symbol, and the other two characters are written as their code points.
TEST(JunkExecutionTexts, LogRowsSpellOutWhatWouldReorderOrBreakAName) {
    JunkFileRemovalReport report = reportWith(1, 1, 1);
    report.successes[0].displayName = "line1\nline2";
    // U+202E turns the display direction around, so the name would appear as "evilexe.jpg" and
    // hide its real ending.
    report.failures[0].displayName = "evil\u202Egpj.exe";
    report.protections[0].displayName = "a\u2028b";
    const auto rows = executionLogRows(report);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "line1\u240Aline2");
    EXPECT_EQ(rows[1].text, "evil<U+202E>gpj.exe \u2014 In use");
    EXPECT_EQ(rows[2].text, "a<U+2028>b \u2014 Protected");
}

TEST(JunkSafetyTiers, TextsAndColoursInDeclarationOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {{"Recommended", "8DFF8A"},
                                                                       {"Rebuildable", "66D9FF"},
                                                                       {"Caution", "FFD166"},
                                                                       {"Confirm", "FF7AB8"}};
    ASSERT_EQ(allJunkSafetyTiers().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const JunkSafetyTier tier = allJunkSafetyTiers()[i];
        // Ties the position in the list to the value of the enumerator, so reordering one without
        // the other fails here.
        EXPECT_EQ(static_cast<std::size_t>(tier), i);
        EXPECT_EQ(title(tier), expected[i].first);
        EXPECT_EQ(colorHex(tier), expected[i].second);
    }
}

// Comparing with written-out bytes keeps the check independent of the encoding this source is read
// in. Each of these code points takes three bytes: U+7F13 becomes E7 BC 93.
TEST(JunkSafetyTiers, ChineseWordsAreMadeFromTheirCodePoints) {
    // The UTF-8 bytes, written out, of each word's code points.
    EXPECT_EQ(chineseCacheKeyword(), "\xE7\xBC\x93\xE5\xAD\x98");  // U+7F13 U+5B58
    EXPECT_EQ(chineseLogKeyword(), "\xE6\x97\xA5\xE5\xBF\x97");    // U+65E5 U+5FD7
    EXPECT_EQ(chineseMailKeyword(), "\xE9\x82\xAE\xE4\xBB\xB6");   // U+90AE U+4EF6
    // The last six bytes are those of the cache keyword above.
    EXPECT_EQ(chineseDocumentCacheKeyword(),
              "\xE6\x96\x87\xE6\xA1\xA3\xE7\xBC\x93\xE5\xAD\x98");  // U+6587 U+6863 ...
    // Latin letters and a space, followed by the same two characters as the cache keyword.
    EXPECT_EQ(chineseXcodeCacheName(), "Xcode \xE7\xBC\x93\xE5\xAD\x98");
    // Made once: every call hands out the same text.
    EXPECT_EQ(&chineseCacheKeyword(), &chineseCacheKeyword());
}

}  // namespace
}  // namespace brivane

namespace brivane {
namespace {

// A clean that takes the Trash's contents deletes them for good: the Trash card, the
// confirmations, the manager's footer and the result name it; the result counts it apart.
TEST(JunkTrashTexts, EveryTextOfARunThatEmptiesTheTrashNamesIt) {
    // Set up before any path is judged: what counts as Trash depends on the home directory, which
    // is replaced for the length of this test.
    const testing::ScopedHome home;
    const std::string trash = home.path() + "/.local/share/Trash/files/";
    // The display name is copied from the member, not from the parameter, which has been moved
    // from by then.
    const auto target = [](std::string path, std::int64_t size) {
        JunkFileRemovalTarget t;
        t.id = platform::Uuid::random();
        t.path = std::move(path);
        t.displayName = t.path;
        t.size = size;
        return t;
    };
    // Two targets lie in the Trash, 181'000 + 200'000 = 381'000 bytes. The third lies in a cache
    // folder and must stay out of the share, although it belongs to the same removal.
    const std::vector<JunkFileRemovalTarget> targets = {
        target(trash + "report.pdf", 181'000), target(trash + "photos", 200'000),
        target(home.path() + "/Library/Caches/com.example/db", 9'000)};
    const JunkTrashShare share = trashShare(targets);
    EXPECT_EQ(share, (JunkTrashShare{2, 381'000}));

    const std::string empties = "Empties the Trash: 2 items, 381 KB";
    EXPECT_EQ(emptiesTrashText(share.count, share.bytes), empties);
    // With 0 bytes the size is left out instead of reading "0 B", and a single item takes the
    // singular.
    EXPECT_EQ(emptiesTrashText(1, 0), "Empties the Trash: 1 item");
    // The Trash card with a selection, and without one.
    EXPECT_EQ(wideCardSubtitle(Category::trashBins, 381'000, 2, share), empties);
    // Called without a share, the card falls back to its general sentence even though it has a
    // size and items.
    EXPECT_EQ(wideCardSubtitle(Category::trashBins, 381'000, 2),
              "Permanently delete Trash contents to stop them from taking up disk space.");
    // The confirmation: first what it empties, then that it cannot be undone.
    const std::string description =
        removalConfirmationDescription(Category::trashBins, false, share);
    // The line break is part of the check: the Trash sentence has to stand on a first line of its
    // own.
    EXPECT_TRUE(description.starts_with(empties + "\n")) << description;
    EXPECT_NE(description.find("permanently deleted"), std::string::npos);
    // The manager's footer.
    EXPECT_EQ(
        junkManagerFooter(3, 390'000, 3, 390'000, true, Category::systemJunk, std::nullopt, share)
            .trashText,
        std::optional<std::string>(empties));
    // No share is passed here, so the footer has no Trash text at all, not an empty one.
    EXPECT_FALSE(junkManagerFooter(1, 9'000, 3, 390'000, true, Category::systemJunk, std::nullopt)
                     .trashText);
    // The card that lists what a mixed removal takes: the Trash on a line of its own.
    JunkScopedRemovalRequest mixed;
    mixed.files = targets;
    const auto buckets = scopedBuckets(mixed);
    // The Trash targets come first in the list, yet their bucket is the last one, after the cache
    // file.
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].countText, "1 item");
    EXPECT_EQ(buckets[1].label, "Empties the Trash");
    EXPECT_EQ(buckets[1].countText, "2 items");
    EXPECT_EQ(buckets[1].sizeText, "381 KB");

    // The result: what went from the Trash, apart, live and dry.
    JunkFileRemovalReport report = testing::removalReport(Category::trashBins, 0, 0, 0);
    // The helper's report starts without entries, so the successes are exactly the three targets,
    // with their real paths.
    for (const auto& t : targets)
        report.successes.push_back({t.id, t.displayName, t.path, t.size, std::nullopt});
    // The report's category is Trash, but the share counts 2 of its 3 successes: it is the path of
    // each entry that decides. It equals the share worked out before the removal.
    EXPECT_EQ(emptiedTrashShare(report), share);
    EXPECT_EQ(executionSecondaryLine(report, false),
              "Cleaned successfully\nEmptied the Trash: 2 items, 381 KB");
    // A dry run deletes nothing, so the Trash line has to speak of what would have happened, with
    // the same figures.
    EXPECT_EQ(executionSecondaryLine(report, true),
              "Dry-run test mode: nothing was actually deleted.\nWould have emptied the Trash: 2 "
              "items, 381 KB");
}

}  // namespace
}  // namespace brivane
