/*
 * Checks the sheet that lists disabled launch items, driven through the real view and view model.
 * Backups and login records are written into the fixture's directory first, then create() makes
 * the view model, and open() presents an empty review, raises the sheet and returns it. The tests
 * then act on rows, buttons, the switch and keys, and compare what the sheet shows with what the
 * fixture's services recorded. The scheduler has to be drained and the view settled before a
 * result is read, because confirmed work does not finish inside the click.
 */
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "performance/ui/performance_optimization_view.h"
#include "performance/ui/performance_recovery_sheet.h"
#include "performance_ui_fixture.h"
#include "support_qt/tab_round.h"

namespace brivane::performance::ui::testing {
namespace {

using viewmodel_test::planSnapshot;

class RecoverySheet : public ScreenFixture {
  protected:
    // The callback goes into services in the constructor, so it is in place before a test calls
    // create(). Counting the writes tells a single write from a repeated one, which the flag alone
    // could not.
    RecoverySheet() {
        services.setBTMEnrichmentFallbackEnabled = [this](bool on) {
            enrichmentEnabled = on;
            ++btmWrites;
        };
    }

    // Needs create() first, since it uses viewModel. The report is empty, so the rows come from
    // the stored backups and records and not from scan results. The result is null if no sheet
    // came up, so callers assert on it before use.
    PerformanceDisabledItemsSheet* open() {
        viewModel->presentReview(PerformanceOptimizationReport::empty(),
                                 PerformanceDetailCategory::backgroundItems, {});
        root = new PerformanceOptimizationView(viewModel, nullptr, {});
        picture(root);
        viewModel->openDisabledItemsSheet();
        settled();
        return root->sheet();
    }

    PerformanceOptimizationView* root = nullptr;
    int btmWrites = 0;
};

TEST_F(RecoverySheet, BothSectionsBlockedRowsAndTheSwitch) {
    writeBackup(dir / "Library/LaunchAgents/com.acme.sync.plist", "sync");
    // A different file now stands where this one was: the row is blocked, and kept.
    const std::string occupied = dir / "Library/LaunchAgents/com.acme.back.plist";
    writeBackup(occupied, "back", std::string("com.acme.back"), 60, /*keepOriginal=*/true);
    dir.write("Library/LaunchAgents/com.acme.back.plist", "another file");
    writeLoginRecord("Gone App", dir / "Applications/Gone.app");
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const auto rows = sheet->rows();
    ASSERT_EQ(rows.size(), 3u);
    // Of the three rows only "sync" is free: nothing stands at its path. "back" has a file in its
    // place and "Gone App" points to an app that does not exist, which makes two blocked.
    int blocked = 0;
    for (auto* row : rows) {
        if (!row->blockedStatus().isEmpty()) {
            ++blocked;
            // A blocked row cannot be restored but can still be dropped from the list, so the two
            // buttons are checked separately.
            EXPECT_FALSE(row->restoreButton()->isEnabled());
            EXPECT_TRUE(row->removeButton()->isEnabled());
        }
    }
    EXPECT_EQ(blocked, 2);  // the occupied plist, and the app that is gone
    EXPECT_TRUE(sheet->clearAllButton()->isVisible());
    EXPECT_EQ(sheet->btmTitle(), "Enable BTM Enrichment without helper");
    EXPECT_TRUE(sheet->btmSwitch()->isEnabled());
    sheet->btmSwitch()->click();
    EXPECT_EQ(btmWrites, 1);
    EXPECT_TRUE(enrichmentEnabled);
    save(settled(), "sheet-sections");

    // Remove from List asks first, over the sheet; confirmed, the backup goes to the Trash.
    PerformanceRecoveryRow* freeRow = nullptr;
    // With two of three rows blocked, one match remains, so it does not matter that the loop keeps
    // the last one it finds.
    for (auto* row : rows)
        if (row->blockedStatus().isEmpty())
            freeRow = row;
    ASSERT_NE(freeRow, nullptr);
    freeRow->removeButton()->click();
    settled();
    auto* alert = sheet->confirmation();
    ASSERT_NE(alert, nullptr);
    save(alert->grab().toImage(), "sheet-confirmation");
    // Clicking whatever is not Cancel keeps the test independent of the confirming button's
    // wording.
    for (auto* button : alert->buttons())
        if (button->text() != "Cancel")
            button->click();
    scheduler->drain();
    settled();
    // The rows are fetched again, because the earlier list still holds the pointer of the removed
    // one. Three less one leaves two.
    EXPECT_EQ(sheet->rows().size(), 2u);
    EXPECT_FALSE(trashed.empty());
    EXPECT_TRUE(sheet->toastStrip()->isVisible());
    save(settled(), "sheet-toast");
}

TEST_F(RecoverySheet, AReadyHelperDisablesTheSwitchAndAnEmptySheetSaysSo) {
    // The plan is set before create() and then pulled in by refreshHelperSnapshot(), so the sheet
    // opens with the helper already ready.
    helperPlan = planSnapshot(PerformancePrivilegedHelperConnectionAction::connect,
                              PerformancePrivilegedHelperMonitorPhase::readyForXPC, "Ready");
    create();
    scheduler->drain();
    viewModel->refreshHelperSnapshot();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->btmSwitch()->isEnabled());
    EXPECT_EQ(sheet->btmTitle(), "BTM Enrichment (enabled through helper)");
    // No backup or login record was written here, so the list is empty and there is nothing for
    // Clear All to act on.
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_FALSE(sheet->clearAllButton()->isVisible());
    save(settled(), "sheet-empty-helper-ready");
}

TEST_F(RecoverySheet, TabReachesEveryControlOfTheSheetAndStaysInIt) {
    writeBackup(dir / "Library/LaunchAgents/com.acme.sync.plist", "sync");
    writeLoginRecord("Gone App", dir / "Applications/Gone.app");
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    root->window()->activateWindow();
    // Keyboard focus moves only in an active window. activateWindow() is a request to the window
    // system, so Qt is also told directly.
    QApplication::setActiveWindow(root->window());
    const auto seen = brivane::testing::tabRoundWidgets(sheet->doneButton());
    std::vector<QAbstractButton*> controls = {sheet->doneButton(), sheet->clearAllButton(),
                                              sheet->btmSwitch()};
    for (auto* row : sheet->rows()) {
        controls.push_back(row->removeButton());
        // A disabled button takes no focus, so the blocked row's restore button is not expected in
        // the round.
        if (row->restoreButton()->isEnabled())
            controls.push_back(row->restoreButton());
    }
    for (auto* close : sheet->findChildren<QAbstractButton*>(QStringLiteral("closeButton")))
        controls.push_back(close);
    for (auto* control : controls)
        EXPECT_TRUE(seen.count(control))
            << control->objectName().toStdString() << " " << control->text().toStdString();
    // The focus never leaves the sheet for the page beneath.
    for (auto* widget : seen)
        EXPECT_TRUE(sheet->isAncestorOf(widget)) << widget->objectName().toStdString();
}

TEST_F(RecoverySheet, EscapeClosesAndReturnIsDone) {
    create();
    // Each key gets a freshly opened sheet, since the first key has already closed its own.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        auto* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->doneButton()->setFocus();
        QTest::keyClick(sheet->doneButton(), static_cast<Qt::Key>(key));
        settled();
        EXPECT_FALSE(viewModel->isDisabledLaunchItemsSheetPresented()) << key;
        EXPECT_EQ(root->sheet(), nullptr);
        // Takes the old view away before open() assigns the next one. After the last round the
        // pointer is stale and must not be used.
        delete root;
    }
}

}  // namespace
}  // namespace brivane::performance::ui::testing
