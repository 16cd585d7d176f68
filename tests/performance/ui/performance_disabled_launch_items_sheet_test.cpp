#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/kit/focus_ring.h"
#include "app/kit/paragraph_label.h"
#include "performance/client/performance_privileged_client_error.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/ui/performance_disabled_launch_items_sheet.h"
#include "performance/ui/performance_optimization_view.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance_ui_fixture.h"
#include "support_qt/tab_round.h"

namespace brivane::performance::ui::testing {
namespace {

using viewmodel_test::planSnapshot;

class RecoverySheet : public ScreenFixture {
  protected:
    RecoverySheet() {
        services.setBTMEnrichmentFallbackEnabled = [this](bool on) {
            enrichmentEnabled = on;
            ++btmWrites;
        };
    }

    PerformanceDisabledLaunchItemsSheet* open() {
        viewModel->presentReview(PerformanceOptimizationReport::empty(),
                                 PerformanceDetailCategory::backgroundItems, {});
        root = new PerformanceOptimizationView(viewModel, nullptr, {});
        picture(root);
        viewModel->openDisabledItemsSheet();
        settled();
        return root->sheet();
    }

    // The record rows of the sheet's list, headers left out.
    static std::vector<int> records(PerformanceDisabledLaunchItemsSheet* sheet) {
        std::vector<int> rows;
        for (int row = 0; row < sheet->list()->model()->rowCount(); ++row)
            if (sheet->list()->texts(row))
                rows.push_back(row);
        return rows;
    }
    // A click on a record's button, where the list draws it.
    void clickPart(PerformanceDisabledLaunchItemsSheet* sheet, int row,
                   PerformanceRecoveryList::Part part) {
        auto* list = sheet->list();
        const QRect rect = list->partRect(row, part);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          rect.center() - list->viewport()->pos());
        settled();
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
    auto* list = sheet->list();
    // Two sections: the background items' header and two records, the login items' and one.
    ASSERT_EQ(list->model()->rowCount(), 5);
    const auto rows = records(sheet);
    ASSERT_EQ(rows, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Disabled Background Items");
    EXPECT_EQ(list->model()->index(3, 0).data().toString(), "Disabled Login Items");
    int blocked = 0;
    std::optional<int> freeRow;
    for (int row : rows) {
        const auto texts = *list->texts(row);
        if (texts.blockedStatus) {
            ++blocked;
            EXPECT_FALSE(texts.restoreEnabled);
            EXPECT_TRUE(texts.removeEnabled);
            EXPECT_TRUE(texts.restoreHelp.find("Resolve the conflict") != std::string::npos ||
                        texts.restoreHelp.find("uninstalled") != std::string::npos)
                << texts.restoreHelp;
        } else {
            freeRow = row;
        }
    }
    EXPECT_EQ(blocked, 2);  // the occupied plist, and the app that is gone
    // A blocked record's Restore takes no click.
    const int blockedLogin = 4;
    clickPart(sheet, blockedLogin, PerformanceRecoveryList::Part::restore);
    EXPECT_TRUE(viewModel->disabledLoginItemRestoreInFlight().empty());
    EXPECT_TRUE(sheet->clearAllButton()->isVisible());
    EXPECT_EQ(sheet->btmTitle(), "Enable BTM Enrichment without helper");
    EXPECT_TRUE(sheet->btmSwitch()->isEnabled());
    sheet->btmSwitch()->click();
    EXPECT_EQ(btmWrites, 1);
    EXPECT_TRUE(enrichmentEnabled);
    save(settled(), "sheet-sections");

    // Remove from List asks first, over the sheet; confirmed, the backup goes to the Trash.
    ASSERT_TRUE(freeRow);
    clickPart(sheet, *freeRow, PerformanceRecoveryList::Part::remove);
    auto* alert = sheet->confirmation();
    ASSERT_NE(alert, nullptr);
    save(alert->grab().toImage(), "sheet-confirmation");
    for (auto* button : alert->buttons())
        if (button->text() != "Cancel")
            button->click();
    scheduler->drain();
    settled();
    EXPECT_EQ(records(sheet).size(), 2u);
    EXPECT_FALSE(trashed.empty());
    EXPECT_TRUE(sheet->toastStrip()->isVisible());
    save(settled(), "sheet-toast");
    // After its four seconds the toast fades out by its ease-out, then is gone.
    scheduler->advance(4);
    QApplication::processEvents();
    kit::FrameClock::shared().advance(0.15);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->toastStrip()->isVisible());
    EXPECT_LT(sheet->toastStrip()->height(), sheet->toastStrip()->sizeHint().height());
    kit::FrameClock::shared().advance(0.2);
    QApplication::processEvents();
    EXPECT_FALSE(sheet->toastStrip()->isVisible());
}

TEST_F(RecoverySheet, AReadyHelperDisablesTheSwitchAndAnEmptySheetSaysSo) {
    helperPlan = planSnapshot(PerformancePrivilegedHelperConnectionAction::connect,
                              PerformancePrivilegedHelperMonitorPhase::readyForXPC, "Ready");
    create();
    scheduler->drain();
    viewModel->refreshHelperSnapshot();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->btmSwitch()->isEnabled());
    EXPECT_EQ(sheet->btmTitle(), "BTM Enrichment (enabled through helper)");
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_FALSE(sheet->clearAllButton()->isVisible());
    // The stack is only as tall as its content and sits centred in the sheet.
    auto* stack = sheet->layout();
    const int above = stack->itemAt(0)->geometry().height();
    const int below = stack->itemAt(stack->count() - 1)->geometry().height();
    EXPECT_GT(above, 40);
    EXPECT_LE(std::abs(above - below), 1);
    save(settled(), "sheet-empty-helper-ready");
}

TEST_F(RecoverySheet, TabReachesEveryControlOfTheSheetAndStaysInIt) {
    writeBackup(dir / "Library/LaunchAgents/com.acme.sync.plist", "sync");
    writeLoginRecord("Gone App", dir / "Applications/Gone.app");
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    root->window()->activateWindow();
    QApplication::setActiveWindow(root->window());
    const auto seen = brivane::testing::tabRoundWidgets(sheet->doneButton());
    std::vector<QWidget*> controls = {sheet->doneButton(), sheet->clearAllButton(),
                                      sheet->btmSwitch(), sheet->list()};
    for (auto* close : sheet->findChildren<QAbstractButton*>(QStringLiteral("closeButton")))
        controls.push_back(close);
    for (auto* control : controls)
        EXPECT_TRUE(seen.count(control)) << control->objectName().toStdString();
    // The focus never leaves the sheet for the page beneath.
    for (auto* widget : seen)
        EXPECT_TRUE(sheet->isAncestorOf(widget)) << widget->objectName().toStdString();

    // On the list the keys reach every record's buttons: Down and Up pick a record (past
    // the section headers), Left and Right a button, Space presses it.
    auto* list = sheet->list();
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->currentIndex().row(), 1);  // the first record, under its header
    EXPECT_EQ(list->focusedPart(), PerformanceRecoveryList::Part::restore);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);  // the login record, past its header
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->focusedPart(), PerformanceRecoveryList::Part::remove);
    save(settled(), "sheet-keyboard-focus");
    QTest::keyClick(list, Qt::Key_Space);
    settled();
    ASSERT_NE(sheet->confirmation(), nullptr);  // Remove from List asks first
    sheet->confirmation()->reject();
    settled();
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(viewModel->disabledLaunchItemRestoreInFlight().size(), 1u);
}

// The kit's ring marks the keyboard's focus on the sheet's controls, and it is the only
// mark: the control focused by Tab paints as it does unfocused with the ring over it.
TEST_F(RecoverySheet, AKeyboardFocusedControlCarriesTheKitRingAlone) {
    kit::installFocusRing(*qApp);
    writeBackup(dir / "Library/LaunchAgents/com.acme.sync.plist", "sync");
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    root->window()->activateWindow();
    QApplication::setActiveWindow(root->window());
    int shots = 0;
    for (QWidget* control : std::vector<QWidget*>{sheet->doneButton(), sheet->btmSwitch()}) {
        sheet->list()->setFocus(Qt::MouseFocusReason);
        settled();
        QImage expected = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        const QImage focused = [&] {
            settled();
            return control->grab().toImage();
        }();
        ASSERT_EQ(kit::focusRingWidget(), control);
        {
            QPainter painter(&expected);
            painter.scale(expected.devicePixelRatio(), expected.devicePixelRatio());
            const QRectF rect(control->rect());
            kit::paintFocusRing(painter, rect,
                                std::min(12.0, std::min(rect.width(), rect.height()) / 2));
        }
        EXPECT_EQ(focused, expected) << control->objectName().toStdString();
        save(focused.scaled(focused.size() * 4), "sheet-kit-ring-" + std::to_string(shots++));
    }
    save(settled(), "sheet-done-kit-ring");
}

// Hundreds of records scroll inside the sheet, which keeps its size, each drawn only as it
// comes into sight; a long name and path are cut to the row, the path in its middle. (The
// bench shows five thousand.)
TEST_F(RecoverySheet, ManyRecordsScrollInsideTheSheet) {
    const std::string deep = dir / "Library/LaunchAgents/a/very/deep/folder/that/goes/on";
    writeBackup(deep + "/com.example.first.plist", "first",
                std::string("com.example.an.agent.whose.label.runs.on.far.past.the.row"));
    for (int i = 1; i < 80; ++i)
        writeBackup(deep + "/com.example.agent" + std::to_string(i) + ".plist", "x",
                    "com.example.agent" + std::to_string(i));
    for (int i = 0; i < 120; ++i)
        writeLoginRecord("App " + std::to_string(i),
                         dir / ("Applications/App " + std::to_string(i) + ".app"));
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* list = sheet->list();
    EXPECT_EQ(list->model()->rowCount(), 202);
    EXPECT_EQ(sheet->size(), QSize(640, 560));
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(list->height(), 560);
    save(settled(), "sheet-many-records");
    list->scrollToBottom();
    save(settled(), "sheet-many-records-end");
    EXPECT_GT(list->indexAt(QPoint(10, list->viewport()->height() - 10)).row(), 195);
}

TEST_F(RecoverySheet, EscapeClosesAndReturnIsDone) {
    create();
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        auto* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->doneButton()->setFocus();
        QTest::keyClick(sheet->doneButton(), static_cast<Qt::Key>(key));
        settled();
        EXPECT_FALSE(viewModel->isDisabledLaunchItemsSheetPresented()) << key;
        EXPECT_EQ(root->sheet(), nullptr);
        delete root;
    }
}

// Background Items -> an agent -> Disable and Back Up, refused by a helper that is not
// registered: the agent stays where it was, and Disabled Items does not list it.
TEST_F(RecoverySheet, ARefusedDisableListsNothing) {
    PerformanceExecutionCoordinator coordinator{
        services.auditStore, services.backupStore,
        [](const PerformanceCommandRequest&) -> PerformanceCommandResult {
            throw PerformancePrivilegedClientError::helperUnavailable(
                "Privileged helper is not registered.");
        }};
    coordinator.environment.executionMode = [] { return ExecutionMode::live; };
    runBatchesThrough(coordinator);
    const std::string plist =
        home.dir().write("Library/LaunchAgents/com.example.agent.plist", "<plist><dict/></plist>");
    create();
    scheduler->drain();
    ASSERT_TRUE(viewModel->startExecution(
        PerformanceDetailCategory::backgroundItems,
        {viewmodel_test::makeTask({.kind = PerformanceTaskKind::backgroundItem,
                                   .title = "com.example.agent",
                                   .targetPath = plist,
                                   .decision = PerformanceSafetyDecision::allowManual()})},
        true));
    scheduler->advance(2);
    ASSERT_EQ(viewModel->executionPresentation()->report->deniedCount(), 1u);
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(records(sheet).empty());
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(plist));
    save(settled(), "sheet-after-refused-disable");
}

// A backup whose record is damaged is not listed; the sheet says so above the list, and
// says nothing when every record reads.
TEST_F(RecoverySheet, BackupsThatCannotBeReadAreNamedAboveTheList) {
    writeBackup(dir / "Library/LaunchAgents/com.acme.sync.plist", "sync");
    const auto damaged = writeBackup(dir / "Library/LaunchAgents/com.acme.back.plist", "back");
    const std::string manifest =
        services.backupStore.rootURL().path() + "/" + damaged.id.string() + "/manifest.json";
    std::ofstream(manifest) << "{\"id\": \"";
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(records(sheet).size(), 1u);
    ASSERT_TRUE(sheet->unreadableNotice()->isVisible());
    const auto* text = sheet->unreadableNotice()->findChild<kit::ParagraphLabel*>();
    EXPECT_EQ(text->text().toStdString(),
              "1 backup could not be read, so it is not listed. It is kept as it is in "
              "Brivane’s Disabled Launch Items folder.");
    save(settled(), "sheet-unreadable-backup");

    // Mended, the notice goes.
    services.backupStore.writeManifest(damaged);
    viewModel->openDisabledItemsSheet();
    settled();
    EXPECT_FALSE(sheet->unreadableNotice()->isVisible());
    EXPECT_EQ(records(sheet).size(), 2u);
}

// A backups folder that cannot be read may hold backups: the sheet says it could not be
// read instead of "No restorable items".
TEST_F(RecoverySheet, AFolderThatCannotBeReadIsNotShownAsEmpty) {
    const std::string rootPath = services.backupStore.rootURL().path();
    std::filesystem::remove_all(rootPath);
    std::filesystem::create_directories(std::filesystem::path(rootPath).parent_path());
    std::ofstream(rootPath) << "not a folder";
    create();
    auto* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(records(sheet).empty());
    EXPECT_FALSE(sheet->emptyState()->isVisible());
    ASSERT_TRUE(sheet->unreadableNotice()->isVisible());
    const auto* text = sheet->unreadableNotice()->findChild<kit::ParagraphLabel*>();
    EXPECT_EQ(text->text().toStdString(),
              "Brivane’s Disabled Launch Items folder could not be read (Not a directory), so "
              "backups it holds may be missing from this list. Nothing in it was changed.");
    save(settled(), "sheet-backups-folder-unreadable");

    // Made a folder, it reads as empty again.
    std::filesystem::remove(rootPath);
    std::filesystem::create_directories(rootPath);
    viewModel->openDisabledItemsSheet();
    settled();
    EXPECT_FALSE(sheet->unreadableNotice()->isVisible());
    EXPECT_TRUE(sheet->emptyState()->isVisible());
}

}  // namespace
}  // namespace brivane::performance::ui::testing
