/*
 * Exercises restoring and discarding disabled items against backup and login-record stores on
 * disk, with the system calls replaced by callbacks in the fixture's services. A typical test
 * writes a record, builds a view model from the services, starts an action and then compares the
 * lists, the files and the toast with what it expects. Restores are queued and finish while the
 * scheduler drains; discards wait for a confirmation and are mostly checked right after it.
 * Callbacks are assigned before the view model meant to use them is created, which is why several
 * tests replace the one made in SetUp.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/tree_snapshot.h"
#include "view_model_fixture.h"

namespace brivane::viewmodel_test {
namespace {

using Rollback = PerformanceRollbackOutcome;
using RunOutcome = LoginItemAppleScriptRunner::RunOutcome;

// SetUp leaves an idle view model over empty stores. Records written later by a test become
// visible through a reload or through a new view model.
class PerformanceRecovery : public ViewModelFixture {
  protected:
    void SetUp() override {
        create();
        scheduler->drain();
    }

    // Returns a reference, so a test that goes on to replace the view model copies the entry
    // first. There must be a record: EXPECT_EQ reports a wrong count but does not stop the call to
    // front(), which is undefined on an empty list.
    const DisabledLaunchItemRestoreEntry& onlyLaunchItem() {
        viewModel->reloadDisabledLaunchItems();
        EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);
        return viewModel->disabledLaunchItems().front();
    }
};

TEST_F(PerformanceRecovery, EachRollbackOutcomeKeepsOrDropsTheRecordAndSaysSo) {
    // putsFileBack picks what the stub writes at the original path, and recordKept is what both
    // the list and the backup on disk must show afterwards. Keeping the two apart lets a case
    // report success and still hold on to its record.
    struct Case {
        Rollback outcome;
        bool putsFileBack;
        bool recordKept;
        std::string toast;
    };
    const Case cases[] = {
        {Rollback::restored, true, false, "Restored \u201Ccom.x.agent\u201D"},
        // Reported restored, but what is at the place is not the backup: it stays.
        {Rollback::restored, false, true, "Restored \u201Ccom.x.agent\u201D"},
        {Rollback::denied, false, true, "Insufficient permission or helper is not ready: why"},
        {Rollback::failed, false, true, "Restore failed: why"},
        {Rollback::invalidBackup, false, true,
         "\u201Ccom.x.agent\u201D backup is damaged or missing and cannot be restored."},
        {Rollback::originalPathOccupied, false, true,
         "\u201Ccom.x.agent\u201D has a new file at the original location. Resolve it before "
         "restoring."},
        {Rollback::invalidPlist, false, true,
         "\u201Ccom.x.agent\u201D original plist is an invalid placeholder file, so it cannot be "
         "restored. The backup stays in the list."},
    };
    const std::string plist = dir / "LaunchAgents/com.x.agent.plist";
    for (const auto& c : cases) {
        // The cases share one store and one plist path. Clearing both leaves exactly one record
        // for onlyLaunchItem() and no file left behind by the previous case.
        std::filesystem::remove_all(services.backupStore.rootURL().path());
        std::filesystem::remove(plist);
        writeBackup(plist, "<plist>agent</plist>", "com.x.agent");
        // Copied, because the view model it came from is replaced below while the entry is still
        // needed for the restore and the final checks.
        const auto entry = onlyLaunchItem();
        int rollbacks = 0;
        // The references to the loop's locals stay valid because the queued rollback runs in the
        // drain of the same iteration.
        services.rollback = [&](const std::string& manifestPath) {
            ++rollbacks;
            EXPECT_EQ(manifestPath, entry.manifestURL.path());
            // With putsFileBack false a file still appears, with other bytes than the backup. The
            // mere presence of a file at the original path is therefore not enough to drop the
            // record.
            std::ofstream(plist) << (c.putsFileBack ? "<plist>agent</plist>"
                                                    : "<plist>other</plist>");
            return PerformanceRollbackResult{.outcome = c.outcome, .message = "why"};
        };
        viewModel = PerformanceOptimizationViewModel::create(services);
        viewModel->reloadDisabledLaunchItems();
        viewModel->restoreDisabledLaunchItem(entry);
        // The first press has already marked the manifest id as in flight, so the second queues
        // nothing. The single rollback counted after the drain proves it.
        viewModel->restoreDisabledLaunchItem(entry);  // pressed twice
        EXPECT_TRUE(viewModel->disabledLaunchItemRestoreInFlight().contains(entry.manifest.id));
        scheduler->drain();
        EXPECT_EQ(rollbacks, 1);
        EXPECT_TRUE(viewModel->disabledLaunchItemRestoreInFlight().empty());
        // The outcome is streamed as a number so that a failure tells which row of the table it
        // belongs to.
        EXPECT_EQ(viewModel->disabledLaunchItems().size(), c.recordKept ? 1u : 0u)
            << static_cast<int>(c.outcome);
        EXPECT_EQ(std::filesystem::exists(entry.manifest.backupPath), c.recordKept);
        EXPECT_EQ(viewModel->disabledLaunchItemToast(), c.toast);
    }
}

// The first toast would end at 4 s. The second, shown at 3 s, lasts until 7 s: at 6.9 s it is
// still there and at 7.1 s it is gone. If the first call's timer were still in force, "two" would
// vanish at 4 s.
TEST_F(PerformanceRecovery, TheRecoveryToastStaysFourSecondsAfterTheLastCall) {
    viewModel->showDisabledItemToast("one");
    scheduler->advance(3);
    viewModel->showDisabledItemToast("two");
    scheduler->advance(3.9);
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "two");
    scheduler->advance(0.2);
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), std::nullopt);
}

TEST_F(PerformanceRecovery, EachLoginRestoreOutcome) {
    struct Case {
        RunOutcome outcome;
        bool recordKept;
        std::string toast;
    };
    // A script that ran well is not yet a restore: its output decides. "restored" succeeds, while
    // "restore-failed:" carries the reason after the colon, and an empty reason is shown as
    // "Unknown reason". The other three cases are a non-zero status, a script that could not be
    // started and a timeout, each with its own wording.
    const Case cases[] = {
        {RunOutcome::ok("restored"), false, "Restored \u201CZoom\u201D"},
        {RunOutcome::ok("restore-failed:Not authorised"), true,
         "\u201CZoom\u201D restore failed: Not authorised"},
        {RunOutcome::ok("restore-failed:"), true,
         "\u201CZoom\u201D restore failed: Unknown reason"},
        {RunOutcome::nonZero(1, "execution error"), true,
         "\u201CZoom\u201D restore failed (status 1): execution error"},
        {RunOutcome::launchFailed("No such file"), true, "Unable to start osascript: No such file"},
        {RunOutcome::timeout(), true,
         "\u201CZoom\u201D restore timed out. You may need to authorize it in Automation and try "
         "again."},
    };
    const std::string app = dir.mkdir("Zoom.app");
    for (const auto& c : cases) {
        // Wipes the record kept by the previous case, so that the new view model finds just the
        // one written next.
        std::filesystem::remove_all(services.loginItemStore.rootURL().path());
        const auto record = writeLoginRecord("Zoom", app);
        std::vector<std::string> paths;
        // Collects the paths instead of counting calls, so a single comparison proves both that
        // the double press ran one restore and that it got the application's path.
        services.restoreLoginItem = [&](const std::string& path) {
            paths.push_back(path);
            return c.outcome;
        };
        viewModel = PerformanceOptimizationViewModel::create(services);
        ASSERT_EQ(viewModel->disabledLoginItems().size(), 1u);
        const auto entry = viewModel->disabledLoginItems()[0];
        viewModel->restoreDisabledLoginItem(entry);
        viewModel->restoreDisabledLoginItem(entry);
        scheduler->drain();
        EXPECT_EQ(paths, std::vector<std::string>{app});
        EXPECT_EQ(viewModel->disabledLoginItems().size(), c.recordKept ? 1u : 0u);
        EXPECT_EQ(viewModel->disabledLaunchItemToast(), c.toast);
        // A successful restore also puts the login item into the report without a scan, so the
        // main list shows it straight away. The report holds one item because every case has a
        // fresh view model.
        if (!c.recordKept) {
            ASSERT_EQ(viewModel->report().loginItems.size(), 1u);
            EXPECT_EQ(viewModel->report().loginItems[0].targetPath(), app);
        }
        (void)record;
    }
}

TEST_F(PerformanceRecovery, RemovingARecordAsksFirstAndMovesTheBackupToTheTrash) {
    // No label is given here, so the texts below fall back to the file name, "a.plist".
    writeBackup(dir / "LaunchAgents/a.plist", "<plist>a</plist>");
    const auto entry = onlyLaunchItem();
    viewModel->requestDiscardDisabledLaunchItem(entry);
    ASSERT_TRUE(viewModel->pendingRecoveryConfirmation());
    const auto& confirmation = *viewModel->pendingRecoveryConfirmation();
    EXPECT_EQ(confirmation.title(), "Remove \u201Ca.plist\u201D from the list?");
    EXPECT_NE(confirmation.message().find("to the Trash"), std::string::npos);
    EXPECT_NE(confirmation.message().find("can no longer be restored"), std::string::npos);
    EXPECT_EQ(confirmation.confirmActionTitle(), "Move Backup to Trash");
    // The request alone moves nothing. It only sets up the confirmation, and the Trash is reached
    // through the confirm call.
    EXPECT_TRUE(trashed.empty());

    viewModel->cancelPendingRecoveryAction();
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);

    // The same entry can be asked about again, since the cancel left both the record and its
    // backup in place.
    viewModel->requestDiscardDisabledLaunchItem(entry);
    viewModel->confirmPendingRecoveryAction();
    // What goes to the Trash is the record's folder as a whole, in a single move, rather than the
    // files inside it one by one.
    EXPECT_EQ(trashed, std::vector<std::string>{entry.folderPath()});
    EXPECT_TRUE(viewModel->disabledLaunchItems().empty());
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "Removed \u201Ca.plist\u201D from the list.");
}

TEST_F(PerformanceRecovery, ClearAllCountsWhatWasReallyRemoved) {
    // With an empty list there is nothing to clear, so no confirmation is raised.
    viewModel->requestClearDisabledLaunchItems();
    EXPECT_FALSE(viewModel->pendingRecoveryConfirmation());

    for (const char* name : {"a", "b", "c"})
        writeBackup(dir / (std::string("LaunchAgents/") + name + ".plist"), name, name);
    viewModel->reloadDisabledLaunchItems();
    // The middle record is the one that fails. The third can only be cleared if the loop carries
    // on after a failure, so stopping early would show up as a count of 1 instead of 2.
    const std::string stuck = viewModel->disabledLaunchItems()[1].folderPath();
    const auto move = services.moveToTrash;
    // For the stuck path the && stops before the real stub, so nothing is moved and false is
    // returned. The other paths go through the saved callback as usual.
    services.moveToTrash = [&](const std::string& path) { return path != stuck && move(path); };
    viewModel = PerformanceOptimizationViewModel::create(services);

    viewModel->requestClearDisabledLaunchItems();
    ASSERT_TRUE(viewModel->pendingRecoveryConfirmation());
    // The title counts the records found, 3, while the toast further down counts the moves that
    // succeeded, 2. The record that could not be moved has to stay in the list.
    EXPECT_EQ(viewModel->pendingRecoveryConfirmation()->title(), "Clear 3 backups?");
    EXPECT_NE(viewModel->pendingRecoveryConfirmation()->message().find("Trash"), std::string::npos);
    viewModel->confirmPendingRecoveryAction();
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "Cleared 2 backups.");
    ASSERT_EQ(viewModel->disabledLaunchItems().size(), 1u);
    EXPECT_EQ(viewModel->disabledLaunchItems()[0].folderPath(), stuck);

    // The one left is cleared once the Trash takes it.
    services.moveToTrash = move;
    viewModel = PerformanceOptimizationViewModel::create(services);
    viewModel->requestClearDisabledLaunchItems();
    ASSERT_TRUE(viewModel->pendingRecoveryConfirmation());
    // One record also checks the singular wording, here and in the toast.
    EXPECT_EQ(viewModel->pendingRecoveryConfirmation()->title(), "Clear 1 backup?");
    viewModel->confirmPendingRecoveryAction();
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "Cleared 1 backup.");
}

TEST_F(PerformanceRecovery, DryRunRemovesNothing) {
    writeBackup(dir / "LaunchAgents/a.plist", "<plist>a</plist>");
    // The mode changes after the view model was built and must still take effect, so it is looked
    // up when the action runs rather than fixed at creation.
    mode = ExecutionMode::dryRun;
    viewModel->requestDiscardDisabledLaunchItem(onlyLaunchItem());
    viewModel->confirmPendingRecoveryAction();
    EXPECT_TRUE(trashed.empty());
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "Dry run only. No system changes were made.");
}

// Every action of the recovery sheet and the restart, in dry run: nothing is started, the
// stores and the home stay byte for byte as they were, and the toast says it was a dry run
// (not that the helper refused).
TEST_F(PerformanceRecovery, DryRunActionsChangeNothingAndSaySo) {
    const std::string plist = dir / "LaunchAgents/com.x.agent.plist";
    writeBackup(plist, "<plist>agent</plist>", "com.x.agent");
    writeLoginRecord("Zoom", dir.mkdir("Zoom.app"));
    // Shared by all three service stubs. Each would report success if it were called, and the
    // rollback would also write the plist, so an action that slipped past the dry-run check shows
    // up in this counter and possibly in the folder comparison.
    int started = 0;
    services.rollback = [&](const std::string&) {
        ++started;
        std::ofstream(plist) << "<plist>agent</plist>";
        return PerformanceRollbackResult{.outcome = Rollback::restored, .message = "done"};
    };
    services.restoreLoginItem = [&](const std::string&) {
        ++started;
        return RunOutcome::ok("restored");
    };
    services.kickstart = [&](const LaunchctlCommand&, double) {
        ++started;
        return std::optional<LaunchctlKickstartResult>(LaunchctlKickstartResult{0, ""});
    };
    // Set before create(), so the view model lives in dry run from its first moment, unlike in the
    // test above.
    mode = ExecutionMode::dryRun;
    create();
    scheduler->drain();
    const auto agent = makeTask(
        {.kind = PerformanceTaskKind::backgroundItem, .title = "Agent", .targetPath = plist});
    using Model = PerformanceOptimizationViewModel;
    // The toast is read through a function because the restart reports in inlineToast(), while the
    // actions of the sheet report in disabledLaunchItemToast().
    struct Row {
        const char* name;
        std::function<void(Model&)> act;
        std::function<std::optional<std::string>(const Model&)> toast;
    };
    const auto sheetToast = [](const Model& m) { return m.disabledLaunchItemToast(); };
    const Row rows[] = {
        {"restart a background item", [&](Model& m) { m.kickstartBackgroundItem(agent); },
         [](const Model& m) { return m.inlineToast(); }},
        {"restore a background item",
         [](Model& m) { m.restoreDisabledLaunchItem(m.disabledLaunchItems().at(0)); }, sheetToast},
        {"restore a login item",
         [](Model& m) { m.restoreDisabledLoginItem(m.disabledLoginItems().at(0)); }, sheetToast},
        {"remove a background record",
         [](Model& m) {
             // Both steps are needed to reach the point where a real run would remove something;
             // the request alone would leave the stores untouched in any mode.
             m.requestDiscardDisabledLaunchItem(m.disabledLaunchItems().at(0));
             m.confirmPendingRecoveryAction();
         },
         sheetToast},
        {"remove a login record",
         [](Model& m) {
             m.requestDiscardDisabledLoginItem(m.disabledLoginItems().at(0));
             m.confirmPendingRecoveryAction();
         },
         sheetToast},
        {"clear the background records",
         [](Model& m) {
             m.requestClearDisabledLaunchItems();
             m.confirmPendingRecoveryAction();
         },
         sheetToast},
    };
    // The rows share one view model and one set of records. That works because no action may
    // remove anything, which also keeps at(0) valid for the rows that follow.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        viewModel->reloadDisabledLaunchItems();
        viewModel->reloadDisabledLoginItems();
        // Taken after the reloads, so that the comparison covers the action alone.
        const testing::TreeSnapshot storesBefore = testing::TreeSnapshot::of(dir.path());
        const testing::TreeSnapshot homeBefore = testing::TreeSnapshot::of(home.path());
        row.act(*viewModel);
        scheduler->drain();
        EXPECT_EQ(started, 0);
        EXPECT_EQ(row.toast(*viewModel), "Dry run only. No system changes were made.");
        EXPECT_EQ(testing::TreeSnapshot::of(dir.path()).differencesFrom(storesBefore),
                  std::vector<std::string>{});
        EXPECT_EQ(testing::TreeSnapshot::of(home.path()).differencesFrom(homeBefore),
                  std::vector<std::string>{});
        // The in-flight sets must be empty as well: an id left behind would block the next real
        // attempt on that item.
        EXPECT_TRUE(viewModel->kickstartInFlight().empty());
        EXPECT_TRUE(viewModel->disabledLaunchItemRestoreInFlight().empty());
        EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);
        EXPECT_EQ(viewModel->disabledLoginItems().size(), 1u);
    }
    EXPECT_TRUE(trashed.empty());
}

TEST_F(PerformanceRecovery, RemovingALoginRecordAsksAndLeavesSystemSettingsAlone) {
    // The path is never created, which is what makes the record blocked.
    const auto record = writeLoginRecord("Zoom", dir / "Missing.app");
    viewModel = PerformanceOptimizationViewModel::create(services);
    // The application is missing (an unmounted volume, say): the record stays, blocked.
    ASSERT_EQ(viewModel->disabledLoginItems().size(), 1u);
    const auto entry = viewModel->disabledLoginItems()[0];
    EXPECT_TRUE(viewModel->isBlocked(entry));
    EXPECT_EQ(viewModel->blockedStatusText(entry), "App no longer exists");
    // Being blocked stops a restore, not a removal: the user can still drop a record whose
    // application is gone.
    viewModel->requestDiscardDisabledLoginItem(entry);
    EXPECT_EQ(viewModel->pendingRecoveryConfirmation()->message(),
              "Only removes this record from the list. System Settings will not be changed.");
    viewModel->confirmPendingRecoveryAction();
    EXPECT_TRUE(viewModel->disabledLoginItems().empty());
    EXPECT_EQ(viewModel->disabledLaunchItemToast(), "Removed \u201CZoom\u201D from the list.");
    (void)record;
}

TEST_F(PerformanceRecovery, NamesOfABackgroundRecord) {
    struct Case {
        std::optional<std::string> label;
        std::string listName;
        std::string restoreName;
    };
    // The two names treat an empty label differently. The list name falls back to the file name
    // for a missing and for an empty label, giving "com.y.plist". The restore name falls back only
    // when the label is missing, and then without the extension, giving "com.y"; an empty label
    // stays empty.
    const Case cases[] = {{std::nullopt, "com.y.plist", "com.y"},
                          {std::string(), "com.y.plist", ""},
                          {std::string("Label"), "Label", "Label"}};
    for (const auto& c : cases) {
        DisabledLaunchItemRestoreEntry entry;
        entry.manifest.originalPath = "/Library/LaunchAgents/com.y.plist";
        entry.manifest.label = c.label;
        EXPECT_EQ(entry.displayName(), c.listName);
        EXPECT_EQ(entry.restoreDisplayName(), c.restoreName);
    }
}

TEST_F(PerformanceRecovery, ARestoreEndingAfterTheViewModelIsGoneIsDropped) {
    writeBackup(dir / "LaunchAgents/a.plist", "<plist>a</plist>");
    int rollbacks = 0;
    services.rollback = [&](const std::string&) {
        ++rollbacks;
        return PerformanceRollbackResult{.outcome = Rollback::restored};
    };
    viewModel = PerformanceOptimizationViewModel::create(services);
    viewModel->restoreDisabledLaunchItem(viewModel->disabledLaunchItems()[0]);
    // Destroyed between the press and the drain. The queued rollback still runs once, but its
    // completion finds no view model to report to, so no one removes the record from the store.
    viewModel.reset();
    scheduler->drain();
    EXPECT_EQ(rollbacks, 1);
    EXPECT_EQ(services.backupStore.listManifests().size(), 1u);
}

TEST_F(PerformanceRecovery, TheSheetReloadsBothListsWhenOpened) {
    viewModel->openDisabledItemsSheet();
    EXPECT_TRUE(viewModel->isDisabledLaunchItemsSheetPresented());
    EXPECT_TRUE(viewModel->disabledLaunchItems().empty());
    writeBackup(dir / "LaunchAgents/a.plist", "a");
    writeLoginRecord("Zoom", dir.mkdir("Zoom.app"));
    // Closing and opening again is what makes the sheet read the stores a second time; the records
    // were written while it was open and empty.
    viewModel->closeDisabledItemsSheet();
    viewModel->openDisabledItemsSheet();
    EXPECT_EQ(viewModel->disabledLaunchItems().size(), 1u);
    EXPECT_EQ(viewModel->disabledLoginItems().size(), 1u);
    // Here the application's folder exists, so the login record can be restored, in contrast to
    // the missing one tested earlier.
    EXPECT_FALSE(viewModel->isBlocked(viewModel->disabledLoginItems()[0]));
}

}  // namespace
}  // namespace brivane::viewmodel_test
