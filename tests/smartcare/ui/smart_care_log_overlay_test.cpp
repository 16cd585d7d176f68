/*
 * Checks the cleaning log shown after a Smart Care run, first the plain rules for sizes and
 * badges, then the overlay itself on a stage. Entries reach the overlay through the rig's modules,
 * either written straight into them or left there by a clean that the test runs. They have to be
 * in place before the overlay is built and shown; the tests then read its rows, list view and
 * labels and save a picture. The overlay is a child of the stage but each has its own owning
 * pointer, so the overlay must be deleted first. The frame clock stands still during the overlay
 * tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <QLabel>
#include <QListView>
#include <QTest>

#include <cmath>

#include "app/kit/kit_font.h"
#include "smart_care_ui_test_support.h"
#include "smartcare/smart_care_action_runner.h"
#include "smartcare/ui/smart_care_log_layout.h"
#include "smartcare/ui/smart_care_log_overlay.h"

namespace brivane::smartcare::ui {
namespace {

using testing::saveSmartCarePicture;
using testing::ScannerRig;
using testing::settle;
using testing::SmartCareStage;

// Sets the four fields the tests care about and leaves the rest of the entry at its defaults.
// Without a detail the text is empty.
CleaningLogEntry logLine(std::string name, CleaningIconHint hint, CleaningOutcome outcome,
                         std::string detail = {}) {
    CleaningLogEntry entry;
    entry.iconHint = std::move(hint);
    entry.name = std::move(name);
    entry.detail = std::move(detail);
    entry.outcome = std::move(outcome);
    return entry;
}

// The expected sizes follow from a margin of 80 in each direction, a cap of 880 by 540 and a floor
// of 0. A window of 700 by 500 gives 620 by 420; one of 60 by 90 gives 0 by 10, since 60 - 80
// would be negative.
TEST(SmartCareLogRules, TheCardTakesTheRoomUpToItsBounds) {
    struct Row {
        double w, h;
        LogCardSize size;
    };
    const std::vector<Row> rows = {
        {1400, 900, {880, 540}},  // capped
        {960, 620, {880, 540}},   // exactly the bounds and the margin
        {700, 500, {620, 420}},   // shrinks with the window
        {60, 90, {0, 10}},        // nothing below the margins
    };
    for (const auto& row : rows) {
        EXPECT_EQ(cleaningLogCardSize(row.w, row.h), row.size) << row.w << "x" << row.h;
    }
    // The three values fit half the card's width, rounded down and held to 340: 880 would give 440
    // and is capped, 641 gives 320.
    EXPECT_EQ(logIllustrationWidth(880), 340);
    EXPECT_EQ(logIllustrationWidth(641), 320);
    EXPECT_EQ(logIllustrationWidth(0), 0);
}

// An empty reason counts as none, so skipped("") reads "Protected" just as skipped() does. A
// reason with markup in it comes through character for character.
TEST(SmartCareLogRules, EachOutcomeHasItsBadge) {
    using T = LogBadgeTone;
    struct Row {
        CleaningOutcome outcome;
        LogOutcomeBadge badge;
    };
    const std::vector<Row> rows = {
        {CleaningOutcome::success(), {"", T::white, "checkmark", T::white, true}},
        {CleaningOutcome::info(), {"", T::secondary, "info.circle", T::secondary, false}},
        {CleaningOutcome::failed("Operation not permitted"),
         {"Operation not permitted", T::orange, "exclamationmark.triangle.fill", T::orange, true}},
        {CleaningOutcome::skipped(),
         {"Protected", T::secondary, "minus.circle", T::tertiary, false}},
        {CleaningOutcome::skipped(""),
         {"Protected", T::secondary, "minus.circle", T::tertiary, false}},
        {CleaningOutcome::skipped("<b>In use</b>"),
         {"<b>In use</b>", T::secondary, "minus.circle", T::tertiary, false}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(outcomeBadge(row.outcome), row.badge) << row.badge.symbol << row.badge.text;
    }
}

class SmartCareLogOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::application();
        kit::FrameClock::shared().freeze(1000);
    }
    // Deleting the stage also deletes its child widgets. Were it to go first, overlay_ would be
    // left holding a deleted object and would delete it again.
    void TearDown() override {
        overlay_.reset();
        stage_.reset();
        kit::FrameClock::shared().unfreeze();
    }

    // Replaces the module's whole log, then has the scanner's side of the module take it over
    // through syncFinalState(). Call it before show(), which hands the modules to the overlay.
    void setLog(const std::string& id, std::vector<CleaningLogEntry> log) {
        rig_.module(id)->module()->setCleaningLog(std::move(log));
        rig_.module(id)->syncFinalState();
    }
    // Six entries over four modules, with all four outcomes, the three kinds of icon, a name too
    // long for its row and a name that looks like markup. Tests rely on the count and the order,
    // so an entry added here changes their expectations.
    void writeEveryOutcome() {
        setLog("junk", {logLine("Caches", SymbolIcon{"trash"}, CleaningOutcome::success(),
                                "User cache files · 1.2 GB"),
                        logLine("com.example.editor.savedState", SymbolIcon{"doc.text"},
                                CleaningOutcome::skipped(), "Application state")});
        setLog("performance", {logLine("Free Up RAM", TaskKindIcon{PerformanceTaskKind::releaseRAM},
                                       CleaningOutcome::info(), "Dry run: nothing was changed")});
        setLog("apps", {logLine("Editor 2.4", ModuleAssetIcon{"Apps_AppGrid"},
                                CleaningOutcome::skipped("Update available, not installed"))});
        setLog("clutter",
               {logLine("a very long name of a duplicate download that goes on and on "
                        "until it cannot fit (1).bin",
                        SymbolIcon{"doc.on.doc"}, CleaningOutcome::failed("Permission denied")),
                logLine("<b>not bold</b>", SymbolIcon{"doc.on.doc"}, CleaningOutcome::success())});
    }
    void show(QSize size = QSize(1100, 760)) { show(rig_, size); }
    // The overlay is built from the modules of the rig passed in, so a rig other than the
    // fixture's must outlive it or the overlay must be reset before that rig goes.
    void show(ScannerRig& rig, QSize size = QSize(1100, 760)) {
        // This deletes the stage of an earlier show() together with its children, so an overlay
        // still on it has to be reset before show() is called again.
        stage_ = std::make_unique<SmartCareStage>(size);
        // The callback only counts, which lets a test tell a request to close from the closing
        // itself.
        overlay_.reset(new SmartCareLogOverlay(
            rig.scanner->modules(), [this] { ++dismissed_; }, stage_.get()));
        overlay_->setGeometry(stage_->rect());
        stage_->show();
        settle(&rig.scheduler);
    }

    ScannerRig rig_;
    // Declared before overlay_, so that plain destruction in reverse order also takes the overlay
    // away first.
    std::unique_ptr<SmartCareStage> stage_;
    std::unique_ptr<SmartCareLogOverlay> overlay_;
    int dismissed_ = 0;
};

TEST_F(SmartCareLogOverlayTest, EveryModulesEntriesInOrderInOneListView) {
    writeEveryOutcome();
    show();
    QListView* list = overlay_->list();
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(overlay_->emptyLabel()->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 6);
    std::string order;
    // Joins the module ids into one string, so a single comparison covers the order of the modules
    // and the number of rows each one has.
    for (int i = 0; i < overlay_->rows().size(); ++i) {
        order += overlay_->rows().at(i).moduleID + " ";
    }
    EXPECT_EQ(order, "junk junk performance apps clutter clutter ");
    // Row 5 is the last clutter entry; its tags must still be there as text.
    EXPECT_EQ(list->model()->index(5, 0).data().toString(), QStringLiteral("<b>not bold</b>"));
    // Painted rows: no widget stands for a row.
    EXPECT_TRUE(list->viewport()->findChildren<QWidget*>().isEmpty());
    // The stage of 1100 by 760 leaves 1020 by 680 within the margins, more than the card may take,
    // so it has its full size.
    EXPECT_EQ(overlay_->card()->size(), QSize(880, 540));
    std::cout << saveSmartCarePicture(*stage_, "log_every_outcome") << "\n";
}

// The log of a real (dry-run) clean whose duplicate changed after the scan: the summary
// rows say it was a dry run, and the file left in place is a row with its reason.
TEST_F(SmartCareLogOverlayTest, ADryRunCleanWithAFileLeftInPlace) {
    rig_.scriptFindings();
    rig_.scanToReview();
    // The path comes from the scan's own finding. Text is then appended to that file, so it no
    // longer matches what the scan saw; the stream is a temporary and closes with its statement,
    // before the clean starts.
    const std::string copy = rig_.module("clutter")->scanResult()->items.at(0).url.path();
    { std::ofstream(copy, std::ios::app) << " changed"; }
    rig_.scanner->runSelectedActions();
    ASSERT_TRUE(rig_.advanceUntil([&] { return rig_.scanner->state() == SmartCareState::done(); }));
    show();
    // The file left in place comes last, at index 2, after the two summary rows.
    ASSERT_EQ(overlay_->rows().size(), 3);
    EXPECT_EQ(overlay_->rows().at(2).entry.detail,
              "The file changed since the scan and was left in place.");
    std::cout << saveSmartCarePicture(*stage_, "log_dry_run_file_left_in_place") << "\n";
}

// A cache file the scan found and someone else removed before the clean: the junk row
// names it apart and counts it neither as cleaned nor in the size.
TEST_F(SmartCareLogOverlayTest, AFindingGoneBeforeTheCleanIsNamedApart) {
    // A live clean: the other file is removed for real, in the fixture's home.
    ScannerRig live(false);
    live.scriptFindings();
    live.scanToReview();
    // The reference is used only until the clean starts, which may give the module another result.
    const auto& items = live.module("junk")->scanResult()->items;
    ASSERT_EQ(items.size(), 2u);
    // One of the two findings is gone before the clean, so one is left to remove: hence "1 item"
    // and "1 was already gone" in the row.
    std::filesystem::remove(items.at(0).url.path());
    live.scanner->runSelectedActions();
    ASSERT_TRUE(live.advanceUntil([&] { return live.scanner->state() == SmartCareState::done(); }));
    show(live);
    ASSERT_GE(overlay_->rows().size(), 1);
    const CleaningLogEntry& junk = overlay_->rows().at(0).entry;
    EXPECT_EQ(overlay_->rows().at(0).moduleID, "junk");
    // Only this part of the detail is looked for, so other text around it, such as a size, does
    // not matter.
    EXPECT_NE(junk.detail.find("1 item \u00B7 1 was already gone"), std::string::npos)
        << junk.detail;
    std::cout << saveSmartCarePicture(*stage_, "log_already_gone") << "\n";
    // The overlay shows the modules of live, a local that ends with this test and so before
    // TearDown(). Both widgets are therefore taken down here, the overlay first.
    overlay_.reset();
    stage_.reset();
}

// Nothing was scanned or cleaned, so the modules have no entries and the label stands in for the
// list.
TEST_F(SmartCareLogOverlayTest, NoEntriesSayNoTasksWereRunAndDoneStillDismisses) {
    show();
    EXPECT_FALSE(overlay_->list()->isVisible());
    ASSERT_TRUE(overlay_->emptyLabel()->isVisible());
    EXPECT_EQ(overlay_->emptyLabel()->text(), QStringLiteral("No tasks were run"));
    EXPECT_EQ(overlay_->emptyLabel()->textFormat(), Qt::PlainText);
    std::cout << saveSmartCarePicture(*stage_, "log_empty") << "\n";
    QTest::mouseClick(overlay_->doneButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed_, 1);
    // Closing is the window's: the overlay stays until it is taken away.
    EXPECT_TRUE(overlay_->isVisible());
}

// Compares a plain row with one whose reason needs several lines, measuring the text here with the
// badge's font and width instead of fixing a height that would depend on the installed fonts.
TEST_F(SmartCareLogOverlayTest, ALongFailureReasonWrapsAndItsRowGrowsToHoldIt) {
    const std::string reason =
        "The file is held open by another application, and the volume it lies on was "
        "unmounted before the clean could reach it, so it was left where it was.";
    setLog("junk", {logLine("Caches", SymbolIcon{"trash"}, CleaningOutcome::success()),
                    logLine("com.example.editor.db", SymbolIcon{"doc.text"},
                            CleaningOutcome::failed(reason), "User cache files")});
    show();
    QListView* list = overlay_->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QRect plain = list->visualRect(list->model()->index(0, 0));
    const QRect failed = list->visualRect(list->model()->index(1, 0));
    EXPECT_EQ(plain.height(), 48);
    // The reason at its 11 points over several lines, and 6 above and below it.
    const QFont badge = kit::systemFont(11, FontWeight::medium);
    // The row's content is 64 narrower than the viewport; logBadgeTextWidth() then decides how
    // much of it the reason may take, given its length on one line.
    const double content = list->viewport()->width() - 64;
    // The height of 100000 is just room enough that the wrapped text is bounded by its width
    // alone.
    const double wrapped =
        QFontMetricsF(badge)
            .boundingRect(
                QRectF(0, 0,
                       std::ceil(logBadgeTextWidth(content, QFontMetricsF(badge).horizontalAdvance(
                                                                QString::fromStdString(reason)))),
                       100000),
                Qt::AlignRight | Qt::TextWordWrap, QString::fromStdString(reason))
            .height();
    // Makes sure the reason really wraps to more than three lines; otherwise the next check could
    // pass on the minimum height.
    EXPECT_GT(wrapped, 3 * QFontMetricsF(badge).height());
    EXPECT_GE(failed.height(), static_cast<int>(wrapped) + 12);
    // A row is as high as its taller side plus 12, but at least 48: 20 and 0 give 32, raised to
    // 48, while 20 and 60 give 72.
    EXPECT_EQ(logRowHeight(20, 0), 48);
    EXPECT_EQ(logRowHeight(20, 60), 72);
    std::cout << saveSmartCarePicture(*stage_, "log_long_failure_reason") << "\n";
}

TEST_F(SmartCareLogOverlayTest, ASmallWindowShrinksTheCard) {
    writeEveryOutcome();
    show(QSize(720, 520));
    // 720 - 80 and 520 - 80: both sides are below the caps, so the card follows the window.
    EXPECT_EQ(overlay_->card()->size(), QSize(640, 440));
    EXPECT_TRUE(overlay_->doneButton()->isVisible());
    std::cout << saveSmartCarePicture(*stage_, "log_small_window") << "\n";
}

// A junk clean whose journal could not take the whole run, or that the full disk stopped,
// says so below its summary.
TEST_F(SmartCareLogOverlayTest, AnIncompleteJournalIsALineBelowTheJunkSummary) {
    JunkRemovalExecutionReport unrecorded;
    unrecorded.journalComplete = false;
    // The journal took the whole run, which started none of its forty items.
    JunkRemovalExecutionReport stopped;
    stopped.terminationReason = JunkRemovalTerminationReason::journalFull;
    // Forty items planned and none recorded as carried out, which is where the 40 in the expected
    // note comes from.
    stopped.plan.plannedItems.resize(40);
    for (const auto& [report, note, picture] :
         std::vector<std::tuple<JunkRemovalExecutionReport, std::string, std::string>>{
             {unrecorded,
              "The cleanup journal could not record all of this run; the disk may be full.",
              "log_journal_incomplete"},
             {stopped, "The disk filled up: 40 items were not started and are still in place.",
              "log_journal_disk_full"},
         }) {
        // Both cases run through the same checks, so a failure needs the picture's name to tell
        // which one it was.
        SCOPED_TRACE(picture);
        setLog("junk", {logLine("System Junk", ModuleAssetIcon{"Trash_Can"},
                                CleaningOutcome::success(), "1.2 GB \u00B7 12 items"),
                        *junkJournalIncompleteRow(report)});
        overlay_.reset();  // before the stage that holds it
        show();
        ASSERT_EQ(overlay_->rows().size(), 2);
        // The note is the reason of a failed outcome, not the entry's detail, so it is shown as
        // the row's badge while the summary above keeps its success.
        EXPECT_EQ(overlay_->rows().at(1).entry.outcome, CleaningOutcome::failed(note));
        std::cout << saveSmartCarePicture(*stage_, picture) << "\n";
    }
}

}  // namespace
}  // namespace brivane::smartcare::ui
