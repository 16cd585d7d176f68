// Background-item restart, the settings links and the recovery of disabled items: the
// lists, the confirmed removals, the restores and the recovery toast.
#include <filesystem>
#include <system_error>

#include "helper/model/performance_rollback_outcome.h"
#include "performance/execution/performance_execution_coordinator.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_report_post_processing.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/plist/plist.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using platform::L;
using platform::Lf;
using platform::Lpf;
using Action = PerformanceRecoveryConfirmation::Action;

// Tried first by openLoginItemsSettings; the plain settings link below is the fallback when this
// one does not open.
constexpr const char* kLoginItemsSettingsLink =
    "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
constexpr const char* kSystemSettingsLink = "x-apple.systempreferences:";
constexpr const char* kAutomationSettingsLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

// One wording for each dry-run answer here, taken from the execution coordinator so both say the
// same.
std::string dryRunToast() {
    return PerformanceExecutionCoordinator::kDryRunMessage;
}

}  // namespace

// Restart.

std::string PerformanceOptimizationViewModel::launchdLabel(const PerformanceTask& task) {
    // Tries four sources in order: the plist's Label, the file name, the owner's bundle id and the
    // task's title. The first usable one wins, so the result may be a guess that
    // launchctlKickstartCommand still has to accept.
    try {
        const platform::PlistValue plist = platform::readPropertyListFile(task.targetPath());
        // Trimming only decides whether the label is blank; the value is returned exactly as the
        // plist has it.
        if (const auto label = plist.stringForKey("Label");
            label && !platform::trimmingWhitespace(*label).empty())
            return *label;
    } catch (const std::exception&) {
        // Unreadable or not a property list: the file name names the job.
    }
    // Only the last extension is dropped, so com.example.agent.plist gives com.example.agent.
    const std::string stem = std::filesystem::path(task.targetPath()).stem().string();
    if (!stem.empty())
        return stem;
    if (task.ownership() && task.ownership()->bundleID)
        return *task.ownership()->bundleID;
    return task.title();
}

// Runs in three steps: checks and the command on the calling thread, the launchctl call in the
// background, and the result back on the main thread as a toast. The task's id stays in
// kickstartInFlight_ throughout, which blocks a second restart of the same item.
void PerformanceOptimizationViewModel::kickstartBackgroundItem(const PerformanceTask& task) {
    if (kickstartInFlight_.contains(task.id()))
        return;
    // A restart stops and relaunches the service: in dry run it is only reported.
    if (isDryRun()) {
        showInlineToast(dryRunToast(), kInlineToastSeconds);
        return;
    }
    // An empty result means no command could be built from the label. This is settled before the
    // item is marked as in flight, so that early return has no mark to clear.
    const auto command = launchctlKickstartCommand(launchdLabel(task), services_.userID);
    if (!command) {
        showInlineToast(L("performance.background_items.restart.unresolved_label",
                          "Unable to parse this background item\u2019s label, so it cannot be "
                          "restarted."),
                        kInlineToastSeconds);
        return;
    }
    kickstartInFlight_.insert(task.id());
    publish(PerformanceViewModelField::kickstartInFlight);
    // The id and title are copied into the closure, as the task reference need not outlive this
    // call.
    scheduler_->runInBackground(
        platform::QualityOfService::userInitiated,
        [weak = weakSelf(), scheduler = scheduler_, kickstart = services_.kickstart,
         command = *command, id = task.id(), title = task.title()] {
            // Stays empty when no kickstart function is set, which the toast below reports as
            // launchctl not having started.
            std::optional<LaunchctlKickstartResult> result;
            if (kickstart)
                result = kickstart(command, kKickstartTimeout);
            scheduler->postToMain([weak, result, id, title] {
                auto self = weak.lock();
                if (!self)
                    return;
                // Cleared before the outcome is looked at, so the item can be restarted again
                // after a failure too.
                self->kickstartInFlight_.erase(id);
                self->publish(PerformanceViewModelField::kickstartInFlight);
                // The order of the tests matters: -1 is also nonzero, and if the general test came
                // first a restart that was sent and is still reconnecting would be reported as
                // failed with exit code -1.
                std::string text;
                if (!result)
                    text = L("performance.background_items.restart.launchctl_failed",
                             "Unable to start launchctl. Restart failed.");
                else if (result->exitStatus == -1)
                    text = Lf("performance.background_items.restart.sent_reconnecting",
                              "Restart sent \u00B7 %@ is reconnecting. Please wait.", title);
                else if (result->exitStatus != 0)
                    text = Lf("performance.background_items.restart.failed_exit_code",
                              "Restart failed \u00B7 exit code %d", result->exitStatus);
                else
                    text =
                        Lf("performance.background_items.restart.succeeded", "Restarted %@", title);
                self->showInlineToast(std::move(text), kInlineToastSeconds);
            });
        });
}

void PerformanceOptimizationViewModel::openLoginItemsSettings() {
    if (!services_.openURL)
        return;
    // The general settings page opens only when the direct link reports failure, so the user still
    // lands near the right place.
    if (!services_.openURL(kLoginItemsSettingsLink))
        services_.openURL(kSystemSettingsLink);
}

void PerformanceOptimizationViewModel::openAutomationSettings() {
    if (services_.openURL)
        services_.openURL(kAutomationSettingsLink);
}

// Lists and the sheet.

void PerformanceOptimizationViewModel::reloadDisabledLaunchItems() {
    std::vector<DisabledLaunchItemRestoreEntry> entries;
    // A listing carries three things: the readable manifests, the number of unreadable ones and an
    // error for the folder itself. All three are stored before the single publish, so observers
    // see them change together.
    DisabledItemBackupStore::Listing listing = services_.backupStore.listBackups();
    // The listing is a local value, so its manifests and URLs can be moved into the entries
    // instead of copied.
    for (auto& listed : listing.manifests)
        entries.push_back({std::move(listed.manifest), std::move(listed.manifestURL)});
    disabledLaunchItems_ = std::move(entries);
    unreadableDisabledLaunchItemCount_ = listing.unreadableCount;
    disabledLaunchItemsFolderError_ = std::move(listing.folderError);
    publish(PerformanceViewModelField::disabledLaunchItems);
}

// Replaces the whole list with what the store holds now. Code that changes the store calls this
// afterwards, so the screen follows the store and not an assumption about it.
void PerformanceOptimizationViewModel::reloadDisabledLoginItems() {
    std::vector<DisabledLoginItemRestoreEntry> entries;
    for (auto& manifest : services_.loginItemStore.listManifests())
        entries.push_back({std::move(manifest)});
    disabledLoginItems_ = std::move(entries);
    publish(PerformanceViewModelField::disabledLoginItems);
}

// Both lists are read again before the sheet is shown, so it does not open with old entries.
void PerformanceOptimizationViewModel::openDisabledItemsSheet() {
    reloadDisabledLaunchItems();
    reloadDisabledLoginItems();
    isDisabledLaunchItemsSheetPresented_ = true;
    publish(PerformanceViewModelField::isDisabledLaunchItemsSheetPresented);
}

// A removal question still open belongs to the sheet and is dropped with it; otherwise it could be
// confirmed after the sheet has gone.
void PerformanceOptimizationViewModel::closeDisabledItemsSheet() {
    isDisabledLaunchItemsSheetPresented_ = false;
    publish(PerformanceViewModelField::isDisabledLaunchItemsSheetPresented);
    cancelPendingRecoveryAction();
}

// A background item is blocked when something already occupies its original path, since the
// restore puts the plist back there. Without a file check it counts as free, and the rollback can
// still answer originalPathOccupied.
bool PerformanceOptimizationViewModel::isBlocked(
    const DisabledLaunchItemRestoreEntry& entry) const {
    return services_.fileExists && services_.fileExists(entry.manifest.originalPath);
}

// The reverse of the rule for background items: a login item points at an app, so it is blocked
// when the path is missing. Without a file check it counts as blocked.
bool PerformanceOptimizationViewModel::isBlocked(const DisabledLoginItemRestoreEntry& entry) const {
    return !services_.fileExists || !services_.fileExists(entry.manifest.originalPath);
}

// Empty means the item is not blocked, so there is no status line to show.
std::optional<std::string> PerformanceOptimizationViewModel::blockedStatusText(
    const DisabledLaunchItemRestoreEntry& entry) const {
    if (!isBlocked(entry))
        return std::nullopt;
    return L("performance.recovery.original_path_occupied",
             "New file already exists at original location");
}

std::optional<std::string> PerformanceOptimizationViewModel::blockedStatusText(
    const DisabledLoginItemRestoreEntry& entry) const {
    if (!isBlocked(entry))
        return std::nullopt;
    return L("performance.recovery.app_missing", "App no longer exists");
}

// A missing service reads as disabled.
bool PerformanceOptimizationViewModel::isBTMEnrichmentEnabled() const {
    return services_.isBTMEnrichmentEnabled && services_.isBTMEnrichmentEnabled();
}

void PerformanceOptimizationViewModel::setBTMEnrichmentFallbackEnabled(bool enabled) {
    if (services_.setBTMEnrichmentFallbackEnabled)
        services_.setBTMEnrichmentFallbackEnabled(enabled);
}

// Works like showInlineToast but with its own text, timer and fixed duration, so the two toasts do
// not replace or dismiss each other.
void PerformanceOptimizationViewModel::showDisabledItemToast(std::string text) {
    disabledLaunchItemToast_ = std::move(text);
    publish(PerformanceViewModelField::disabledLaunchItemToast);
    if (disabledLaunchItemToastDismissTask_)
        disabledLaunchItemToastDismissTask_->cancel();
    auto task = std::make_shared<PerformanceTaskHandle>();
    disabledLaunchItemToastDismissTask_ = task;
    // The timer checks its own handle, not the member, which by then may belong to a newer toast.
    scheduler_->after(kRecoveryToastSeconds, [weak = weakSelf(), task] {
        auto self = weak.lock();
        if (!self || task->isCancelled())
            return;
        self->disabledLaunchItemToast_.reset();
        self->publish(PerformanceViewModelField::disabledLaunchItemToast);
    });
}

// True only when the mode service is set and answers dry run; without the service the actions here
// go ahead as live ones.
bool PerformanceOptimizationViewModel::isDryRun() const {
    return services_.executionMode && services_.executionMode() == ExecutionMode::dryRun;
}

// Confirmed removals.

std::string PerformanceRecoveryConfirmation::title() const {
    // The question names the item for a single removal and gives the number for a clear. If the
    // matching entry is absent, an empty name goes to visibleName instead of reading an empty
    // optional.
    switch (action) {
        case Action::discardLaunchItem:
            return Lf("performance.recovery.confirm_remove.title",
                      "Remove \u201C%@\u201D from the list?",
                      platform::visibleName(launchItem ? launchItem->displayName() : ""));
        case Action::discardLoginItem:
            return Lf("performance.recovery.confirm_remove.title",
                      "Remove \u201C%@\u201D from the list?",
                      platform::visibleName(loginItem ? loginItem->manifest.name : ""));
        case Action::clearLaunchItems:
            // The count is passed twice: once to choose the singular or plural form and once to
            // fill the placeholder. In English, 1 gives "Clear 1 backup?" and 3 gives "Clear 3
            // backups?".
            return Lpf("performance.recovery.confirm_clear.title", static_cast<std::int64_t>(count),
                       "Clear %lld backup?", "Clear %lld backups?", static_cast<long long>(count));
    }
    return {};
}

// Background items and login items need different words: the first lose a backup copy to the
// Trash, while for the second only a record in the list goes.
std::string PerformanceRecoveryConfirmation::message() const {
    switch (action) {
        case Action::discardLaunchItem:
            return L("performance.recovery.confirm_remove_background.message",
                     "Brivane moves its backup copy of this plist to the Trash. After that, the "
                     "item can no longer be restored from Disabled Items.");
        case Action::discardLoginItem:
            return discardLoginItemHelp();
        case Action::clearLaunchItems:
            return L("performance.recovery.confirm_clear.message",
                     "Brivane moves its backup copies of these plists to the Trash. After that, "
                     "these items can no longer be restored from Disabled Items. Login items "
                     "are not affected.");
    }
    return {};
}

std::string PerformanceRecoveryConfirmation::confirmActionTitle() const {
    switch (action) {
        case Action::discardLaunchItem:
            return L("performance.recovery.confirm_remove_background.action",
                     "Move Backup to Trash");
        case Action::discardLoginItem:
            return L("common.remove_from_list", "Remove from List");
        case Action::clearLaunchItems:
            return L("performance.recovery.confirm_clear.action", "Move Backups to Trash");
    }
    return {};
}

// Only records the question; nothing is removed until confirmPendingRecoveryAction. The entry is
// copied, so the question still names the same item after the list is reloaded.
void PerformanceOptimizationViewModel::requestDiscardDisabledLaunchItem(
    const DisabledLaunchItemRestoreEntry& entry) {
    PerformanceRecoveryConfirmation confirmation;
    confirmation.action = Action::discardLaunchItem;
    confirmation.launchItem = entry;
    pendingRecoveryConfirmation_ = std::move(confirmation);
    publish(PerformanceViewModelField::pendingRecoveryConfirmation);
}

// There is one slot for the pending question, so a new request replaces an earlier one of either
// kind.
void PerformanceOptimizationViewModel::requestDiscardDisabledLoginItem(
    const DisabledLoginItemRestoreEntry& entry) {
    PerformanceRecoveryConfirmation confirmation;
    confirmation.action = Action::discardLoginItem;
    confirmation.loginItem = entry;
    pendingRecoveryConfirmation_ = std::move(confirmation);
    publish(PerformanceViewModelField::pendingRecoveryConfirmation);
}

// An empty list raises no question, as there would be nothing to confirm.
void PerformanceOptimizationViewModel::requestClearDisabledLaunchItems() {
    if (disabledLaunchItems_.empty())
        return;
    PerformanceRecoveryConfirmation confirmation;
    confirmation.action = Action::clearLaunchItems;
    // Used for the wording only. On confirmation clearLaunchItems walks the list as it is then,
    // not a copy taken here.
    confirmation.count = static_cast<int>(disabledLaunchItems_.size());
    pendingRecoveryConfirmation_ = std::move(confirmation);
    publish(PerformanceViewModelField::pendingRecoveryConfirmation);
}

// Closing the sheet calls this each time, so it returns early and does not publish when no
// question is open.
void PerformanceOptimizationViewModel::cancelPendingRecoveryAction() {
    if (!pendingRecoveryConfirmation_)
        return;
    pendingRecoveryConfirmation_.reset();
    publish(PerformanceViewModelField::pendingRecoveryConfirmation);
}

// Takes the question off the screen first and then acts on it, so a second confirm finds nothing
// pending and cannot run the removal twice.
void PerformanceOptimizationViewModel::confirmPendingRecoveryAction() {
    if (!pendingRecoveryConfirmation_)
        return;
    const PerformanceRecoveryConfirmation confirmation = std::move(*pendingRecoveryConfirmation_);
    pendingRecoveryConfirmation_.reset();
    publish(PerformanceViewModelField::pendingRecoveryConfirmation);
    // Checked after the question is closed, so a dry run answers the user with a toast and leaves
    // the backups and records alone.
    if (isDryRun()) {
        showDisabledItemToast(dryRunToast());
        return;
    }
    switch (confirmation.action) {
        case Action::discardLaunchItem:
            if (confirmation.launchItem)
                discardLaunchItem(*confirmation.launchItem);
            break;
        case Action::discardLoginItem:
            if (confirmation.loginItem)
                discardLoginItem(*confirmation.loginItem);
            break;
        case Action::clearLaunchItems:
            clearLaunchItems();
            break;
    }
}

// Returns true only when the bundle's manifest is really gone afterwards. Both the single removal
// and the clear go through here, so they share the folder check.
bool PerformanceOptimizationViewModel::removeBackupBundle(
    const DisabledLaunchItemRestoreEntry& entry) {
    const std::string folder = entry.folderPath();
    // Only a bundle folder directly in the store: a record never names anything else.
    std::error_code error;
    // Compares the directories themselves and not their spelling, so two paths to the same folder
    // match. If either cannot be looked up, the error is set and nothing is moved.
    if (!std::filesystem::equivalent(std::filesystem::path(folder).parent_path(),
                                     services_.backupStore.rootURL().path(), error) ||
        error)
        return false;
    // The mover's own answer is not used. When no mover is set the manifest stays where it is, and
    // the check below gives false.
    if (services_.moveToTrash)
        services_.moveToTrash(folder);
    // The exists call runs first and fills error, which is then tested: a lookup that fails must
    // not pass for a file that is gone.
    return !std::filesystem::exists(entry.manifestURL.path(), error) && !error;
}

void PerformanceOptimizationViewModel::discardLaunchItem(
    const DisabledLaunchItemRestoreEntry& entry) {
    // The result is kept before the reload, and the list is read again in both cases, so an entry
    // that could not be moved is still shown.
    const bool removed = removeBackupBundle(entry);
    reloadDisabledLaunchItems();
    if (removed)
        showDisabledItemToast(Lf("performance.recovery.toast.removed_from_list",
                                 "Removed \u201C%@\u201D from the list.", entry.displayName()));
    else
        showDisabledItemToast(Lf("performance.recovery.toast.remove_failed",
                                 "\u201C%@\u201D could not be moved to the Trash and stays in the "
                                 "list.",
                                 entry.displayName()));
}

void PerformanceOptimizationViewModel::discardLoginItem(
    const DisabledLoginItemRestoreEntry& entry) {
    // Success is judged by reading the store again: if the id is still listed after the discard,
    // the toast says the removal failed.
    services_.loginItemStore.discardManifest(entry.manifest.id);
    reloadDisabledLoginItems();
    const bool stillListed =
        std::any_of(disabledLoginItems_.begin(), disabledLoginItems_.end(),
                    [&](const auto& listed) { return listed.manifest.id == entry.manifest.id; });
    if (!stillListed)
        showDisabledItemToast(Lf("performance.recovery.toast.removed_from_list",
                                 "Removed \u201C%@\u201D from the list.", entry.manifest.name));
    else
        showDisabledItemToast(Lf("performance.recovery.toast.remove_record_failed",
                                 "\u201C%@\u201D could not be removed from the list.",
                                 entry.manifest.name));
}

// Removes the backups one by one and goes on after a failure. With three entries of which one
// fails, the toast reports two cleared and the third is still in the list after the reload.
void PerformanceOptimizationViewModel::clearLaunchItems() {
    if (disabledLaunchItems_.empty())
        return;
    long long removed = 0;
    for (const auto& entry : disabledLaunchItems_) {
        if (removeBackupBundle(entry))
            ++removed;
    }
    // Has to wait until the loop is over, because the reload replaces the very list the loop walks
    // through.
    reloadDisabledLaunchItems();
    showDisabledItemToast(Lpf("performance.recovery.toast.cleared_backups_count", removed,
                              "Cleared %lld backup.", "Cleared %lld backups.", removed));
}

// Restores.

void PerformanceOptimizationViewModel::restoreDisabledLaunchItem(
    const DisabledLaunchItemRestoreEntry& entry) {
    // The manifest id marks the item as in flight from here until the answer is back on the main
    // thread, so a second click on the same entry is ignored.
    const platform::Uuid id = entry.manifest.id;
    if (disabledLaunchItemRestoreInFlight_.contains(id))
        return;
    // Before the helper is asked, so a dry run reads as one and not as a refusal.
    if (isDryRun()) {
        showDisabledItemToast(dryRunToast());
        return;
    }
    // Set and published before the work is queued, so the entry shows as busy from the start.
    disabledLaunchItemRestoreInFlight_.insert(id);
    publish(PerformanceViewModelField::disabledLaunchItemRestoreInFlight);
    // The entry is captured by copy, because a reload may replace the list it came from while the
    // restore runs.
    scheduler_->runInBackground(
        platform::QualityOfService::userInitiated,
        [weak = weakSelf(), scheduler = scheduler_, rollback = services_.rollback, entry] {
            PerformanceRollbackResult result;
            if (rollback) {
                result = rollback(entry.manifestURL.path());
            } else {
                // With no rollback service the restore counts as failed, and it takes the same way
                // back, so the in-flight mark is still cleared.
                result.outcome = PerformanceRollbackOutcome::failed;
            }
            scheduler->postToMain([weak, entry, result] {
                auto self = weak.lock();
                if (!self)
                    return;
                // Done before the outcome is handled, so each result, including a refusal, leaves
                // the entry ready for another try.
                self->disabledLaunchItemRestoreInFlight_.erase(entry.manifest.id);
                self->publish(PerformanceViewModelField::disabledLaunchItemRestoreInFlight);
                const std::string name = entry.restoreDisplayName();
                // Only a restored outcome touches the store and the list. The others just explain
                // themselves in a toast and keep the backup.
                switch (result.outcome) {
                    case PerformanceRollbackOutcome::restored:
                        // The plist is back at its place; the backup goes only when that file
                        // is the backed-up one.
                        if (backupMatchesFileOnDisk(entry.manifest, self->services_.sha256))
                            self->services_.backupStore.discardManifest(entry.manifestURL);
                        // Runs whether or not the backup was discarded. If the file on disk did
                        // not match it, the entry is read back from the store and stays listed.
                        self->reloadDisabledLaunchItems();
                        self->showDisabledItemToast(Lf("performance.recovery.toast.restored",
                                                       "Restored \u201C%@\u201D", name));
                        break;
                    case PerformanceRollbackOutcome::denied:
                        self->showDisabledItemToast(Lf(
                            "performance.recovery.toast.helper_denied",
                            "Insufficient permission or helper is not ready: %@", result.message));
                        break;
                    case PerformanceRollbackOutcome::failed:
                        self->showDisabledItemToast(
                            Lf("performance.recovery.toast.restore_failed_message",
                               "Restore failed: %@", result.message));
                        break;
                    case PerformanceRollbackOutcome::invalidBackup:
                        self->showDisabledItemToast(Lf(
                            "performance.recovery.toast.invalid_backup",
                            "\u201C%@\u201D backup is damaged or missing and cannot be restored.",
                            name));
                        break;
                    case PerformanceRollbackOutcome::originalPathOccupied:
                        self->showDisabledItemToast(
                            Lf("performance.recovery.toast.original_path_occupied",
                               "\u201C%@\u201D has a new file at the original location. Resolve it "
                               "before restoring.",
                               name));
                        break;
                    case PerformanceRollbackOutcome::invalidPlist:
                        // The placeholder at the original place is not the user's plist; the
                        // backup is, so it stays.
                        self->showDisabledItemToast(Lf(
                            "performance.recovery.toast.invalid_plist_kept",
                            "\u201C%@\u201D original plist is an invalid placeholder file, so it "
                            "cannot be restored. The backup stays in the list.",
                            name));
                        break;
                }
            });
        });
}

// Goes through a script runner with the app's path, not through the rollback used for plists. The
// outcome can be a finished script, a nonzero exit, a failed launch or none of these, and each
// gets its own toast.
void PerformanceOptimizationViewModel::restoreDisabledLoginItem(
    const DisabledLoginItemRestoreEntry& entry) {
    const platform::Uuid id = entry.manifest.id;
    if (disabledLoginItemRestoreInFlight_.contains(id))
        return;
    // Comes before the in-flight mark, so this return leaves nothing behind to clear.
    if (isDryRun()) {
        showDisabledItemToast(dryRunToast());
        return;
    }
    disabledLoginItemRestoreInFlight_.insert(id);
    publish(PerformanceViewModelField::disabledLoginItemRestoreInFlight);
    scheduler_->runInBackground(
        platform::QualityOfService::userInitiated,
        [weak = weakSelf(), scheduler = scheduler_, restore = services_.restoreLoginItem, entry] {
            // A missing service is turned into a launch failure, so it reaches the user through
            // the same branch as an osascript that could not start.
            auto outcome =
                restore ? restore(entry.manifest.originalPath)
                        : LoginItemAppleScriptRunner::RunOutcome::launchFailed("No script runner");
            scheduler->postToMain([weak, entry, outcome] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->disabledLoginItemRestoreInFlight_.erase(entry.manifest.id);
                self->publish(PerformanceViewModelField::disabledLoginItemRestoreInFlight);
                const std::string& name = entry.manifest.name;
                using Outcome = LoginItemAppleScriptRunner::RunOutcome;
                if (const auto* ok = std::get_if<Outcome::Ok>(&outcome.value)) {
                    // A script that ended normally may still have failed to restore the item. Only
                    // the exact output "restored" counts as success; anything else is treated as
                    // the reason for a failure.
                    if (ok->standardOutput == "restored") {
                        // The record goes first, then the list is read again, so the item does not
                        // stay among the disabled ones while it also returns to the report.
                        self->services_.loginItemStore.discardManifest(entry.manifest.id);
                        self->reloadDisabledLoginItems();
                        // The item is put back into the current report directly, so it shows up
                        // among the login items without a new scan.
                        self->report_ = self->report_.splicingRestoredLoginItem(
                            entry.manifest.originalPath, name);
                        self->publish(PerformanceViewModelField::report);
                        self->showDisabledItemToast(Lf("performance.recovery.toast.restored",
                                                       "Restored \u201C%@\u201D", name));
                        return;
                    }
                    std::string reason = ok->standardOutput;
                    // Strips each occurrence of the marker, so "restore-failed:not found" becomes
                    // "not found". Every pass shortens the text, so the loop ends.
                    for (std::size_t at;
                         (at = reason.find("restore-failed:")) != std::string::npos;)
                        reason.erase(at, std::string_view("restore-failed:").size());
                    // Reached when the script printed nothing or only the marker; the toast then
                    // still has something to say after the colon.
                    if (reason.empty())
                        reason = L("common.unknown_reason", "Unknown reason");
                    self->showDisabledItemToast(
                        Lf("performance.recovery.toast.restore_failed_reason",
                           "\u201C%@\u201D restore failed: %@", name, reason));
                } else if (const auto* failed = std::get_if<Outcome::NonZero>(&outcome.value)) {
                    // Here the script itself ended with an error, so the toast shows its exit
                    // status and what it wrote to standard error.
                    self->showDisabledItemToast(
                        Lf("performance.recovery.toast.login_restore_nonzero",
                           "\u201C%@\u201D restore failed (status %d): %@", name, failed->status,
                           failed->standardError));
                } else if (const auto* launch =
                               std::get_if<Outcome::LaunchFailed>(&outcome.value)) {
                    self->showDisabledItemToast(
                        Lf("performance.recovery.toast.osascript_launch_failed",
                           "Unable to start osascript: %@", launch->description));
                } else {
                    // Whatever is none of the three outcomes above is reported as a timeout, with
                    // a hint at Automation because a permission prompt left unanswered can hold up
                    // the script.
                    self->showDisabledItemToast(
                        Lf("performance.recovery.toast.login_restore_timeout",
                           "\u201C%@\u201D restore timed out. You may need to authorize it in "
                           "Automation and try again.",
                           name));
                }
            });
        });
}

}  // namespace brivane
