// Universal-binary thinning, the recovery receipts, restore and purge. Every operation
// that touches the backups holds the process-wide lock of the backup root until its work
// has returned; the receipts only say which backup is meant, never which folder goes.
#include <sys/stat.h>

#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"

namespace brivane {

namespace {

using Operation = UniversalBinaryBackupLock::Operation;
using Hold = UniversalBinaryBackupLock::Hold;

// Uses lstat, so a symbolic link is judged by itself and not by its target: a link whose target is
// gone still counts as an entry.
bool entryExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A symbolic link to a directory gives false here, because lstat reports the link's own type. The
// bulk purge relies on this to refuse a link that stands where a backup folder should be.
bool isRealDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The binary's name as the messages show it (see platform::visibleName).
std::string binaryFileName(const UniversalBinaryThinningReceipt& receipt) {
    return platform::visibleName(platform::FileURL(receipt.binaryPath).lastPathComponent());
}

// The expired backups purged (or, in dry run, counted) and the receipts loaded again;
// never the receipt `spared`, which the caller works on.
struct ReceiptLoad {
    std::vector<UniversalBinaryThinningReceipt> receipts;
    // Counts the expired backups that a real run would have tried to purge; it stays 0 outside a
    // dry run.
    int keptInDryRun = 0;
};

// Lists the receipts twice: the first pass picks out the expired ones, the second gives the list
// as it stands after the purges. It takes no lock itself, so the caller must hold the one of the
// backup root for the whole call.
ReceiptLoad purgeExpiredAndLoad(UniversalBinaryThinner& thinner,
                                std::chrono::system_clock::time_point now, bool dryRun,
                                std::optional<platform::Uuid> spared) {
    ReceiptLoad load;
    // The listing settles cut-off thinnings unless it runs as a dry run.
    if (dryRun)
        thinner.executionMode = ExecutionMode::dryRun;
    // The execution mode has to be set before this first listing, since listing alone can already
    // change the backups.
    for (const auto& receipt : thinner.loadReceipts()) {
        // A receipt without an expiry date is kept for good. The limit itself counts as expired:
        // with a date of 12:00 a backup goes at 12:00 sharp and stays at 11:59. An empty `spared`
        // equals no identifier, so it protects nothing.
        if (!receipt.backupExpiresAt || *receipt.backupExpiresAt > now || receipt.id == spared)
            continue;
        if (dryRun) {
            ++load.keptInDryRun;
            continue;
        }
        // One backup that cannot be purged must not stop the others or fail the caller's
        // operation, so the error ends here. As the date has still passed, a later pass tries
        // again if the receipt is still listed.
        try {
            thinner.purgeBackup(receipt);
        } catch (const std::exception&) {
        }
    }
    load.receipts = thinner.loadReceipts();
    return load;
}

}  // namespace

// Thins the targets one after another on a background task. Nothing happens if the list is empty,
// if this view model already has a binary run, or if the lock is taken. A target that fails is
// recorded and the loop goes on, so the report can hold successes and failures side by side.
void JunkCleanupViewModel::removeUniversalBinaries(
    std::vector<UniversalBinaryRemovalTarget> targets, UniversalBinaryBackupRetention retention) {
    if (targets.empty() || binaryRun_)
        return;
    // Held through a shared pointer so that the closure below stays copyable; a captured
    // unique_ptr would make it move-only. The hold travels with the task and outlives this
    // function.
    std::shared_ptr<Hold> hold = backupLock_->tryAcquire(Operation::thinning);
    if (!hold)
        return;  // another view model works on the backups
    // Published before the task is posted, so the running state shows at once. The first name is
    // read here because the targets are moved into the closure further down.
    publish(universalBinaryRemovalState_,
            UniversalBinaryRemovalState::running(static_cast<int>(targets.size()), 0,
                                                 targets.front().displayName));
    FamilyRun run;
    // Each run gets a fresh number. Callbacks carry it back, and one whose number no longer
    // matches binaryRun_ is ignored.
    run.id = ++nextRunID_;
    run.cancellation = ScanCancellationToken::make();
    binaryRun_ = run;
    // The task keeps only a weak reference, so it does not prolong the view model's life. What it
    // needs from the members is copied out here on the calling thread, and the background code
    // never reads them.
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    auto makeThinner = services_.makeThinner;
    const std::uint64_t id = run.id;
    auto cancellation = run.cancellation;
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, makeThinner, hold, id, cancellation, targets = std::move(targets),
         retention]() mutable {
            const std::shared_ptr<UniversalBinaryThinner> thinner =
                makeThinner ? makeThinner() : std::make_shared<UniversalBinaryThinner>();
            UniversalBinaryRemovalReport report;
            report.id = platform::Uuid::random();
            const int total = static_cast<int>(targets.size());
            for (int index = 0; index < total; ++index) {
                // Cancellation is looked at only between targets. A binary already being thinned
                // is finished, and the report still lists what was done up to that point.
                if (cancellation->isCancelled())
                    break;
                const auto& target = targets[static_cast<std::size_t>(index)];
                // Posted before the work on the target, so the index equals the number already
                // dealt with: three targets report 0, 1 and 2 of 3, and the finished state then
                // takes the place of a 3 of 3. The name is copied because the callback may run
                // after the task has moved on.
                scheduler->postMain([weak, id, total, index, name = target.displayName] {
                    if (auto self = weak.lock())
                        self->binaryProgress(id, total, index, name);
                });
                try {
                    const UniversalBinaryThinningReceipt receipt =
                        thinner->thinBinary(platform::FileURL(target.binaryPath),
                                            platform::FileURL(target.appPath, true), retention);
                    // A file that went from 120 to 70 bytes frees 50. One that grew from 100 to
                    // 104 gives -4, which the report shows as 0.
                    const std::int64_t freed = receipt.originalSize - receipt.thinnedSize;
                    // The backup counts as retained only if its path is set and something is
                    // really there now. The expiry date is passed on under the same condition, so
                    // the report gives no date for a backup that does not exist.
                    const bool retained =
                        !receipt.backupPath.empty() && entryExists(receipt.backupPath);
                    report.successes.push_back({platform::Uuid::random(), target.displayName,
                                                target.appName, freed > 0 ? freed : 0,
                                                receipt.backupPath, retained,
                                                retained ? receipt.backupExpiresAt : std::nullopt});
                } catch (const std::exception& error) {
                    report.failures.push_back({platform::Uuid::random(), target.displayName,
                                               target.appName, error.what()});
                }
            }
            // The task lets go of the lock before it posts the result, so that it no longer holds
            // the backups when the main thread learns that the run is over.
            hold.reset();
            scheduler->postMain([weak, id, report = std::move(report)]() mutable {
                if (auto self = weak.lock())
                    self->finishThinning(id, std::move(report));
            });
        });
}

// Drops progress from a run that has ended, been replaced or been abandoned, so a late callback
// cannot overwrite a newer state.
void JunkCleanupViewModel::binaryProgress(std::uint64_t run, int total, int completed,
                                          const std::string& name) {
    if (!binaryRun_ || binaryRun_->id != run || binaryRun_->abandoned)
        return;
    publish(universalBinaryRemovalState_,
            UniversalBinaryRemovalState::running(total, completed, name));
}

// Ends the run even if it was abandoned; only the publishing is skipped then. Until this call
// binaryRun_ stays set, so an abandoned run still keeps new thinnings, restores and purges from
// starting.
void JunkCleanupViewModel::finishThinning(std::uint64_t run, UniversalBinaryRemovalReport report) {
    if (!binaryRun_ || binaryRun_->id != run)
        return;
    const bool abandoned = binaryRun_->abandoned;
    // Cleared before the result is published, so whoever reacts to the finished state finds the
    // view model free for another run. The abandoned flag has to be read first, as it goes with
    // the run.
    binaryRun_.reset();
    if (!abandoned)
        publish(universalBinaryRemovalState_,
                UniversalBinaryRemovalState::finished(std::move(report)));
}

// Resets only the published state. It neither cancels a run nor clears binaryRun_.
void JunkCleanupViewModel::closeUniversalBinaryResult() {
    publish(universalBinaryRemovalState_, UniversalBinaryRemovalState::idle());
}

void JunkCleanupViewModel::setUniversalBinaryRestoreState(UniversalBinaryRestoreState state) {
    publish(universalBinaryRestoreState_, std::move(state));
}

// Refreshes the receipts without claiming binaryRun_, so it does not keep a thinning or restore of
// this view model from being requested; only the lock decides between them. `done` is called in
// every case, also when the lock was taken and nothing was loaded.
void JunkCleanupViewModel::loadUniversalBinaryRecoveryReceipts(std::function<void()> done) {
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    auto makeThinner = services_.makeThinner;
    auto lock = backupLock_;
    const bool dryRun = services_.isDryRun && services_.isDryRun();
    // The time is fixed when the refresh is asked for, so expiry is judged by that moment however
    // long the task waits in the queue.
    const auto now = this->now();
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, makeThinner, lock, dryRun, now, done = std::move(done)]() mutable {
            // While a thinning, restore or purge holds the backups nothing is touched, not
            // even to list them: listing settles unfinished thinnings.
            std::unique_ptr<Hold> hold = lock->tryAcquire(Operation::expiryPurge);
            // Stays empty if the lock could not be had. That differs from a load that found no
            // receipts: the empty optional leaves the published list as it is, while an empty list
            // replaces it.
            std::optional<ReceiptLoad> load;
            if (hold) {
                const std::shared_ptr<UniversalBinaryThinner> thinner =
                    makeThinner ? makeThinner() : std::make_shared<UniversalBinaryThinner>();
                load = purgeExpiredAndLoad(*thinner, now, dryRun, std::nullopt);
                hold.reset();
            }
            scheduler->postMain([weak, load = std::move(load), done = std::move(done)]() mutable {
                // A view model that is gone skips the publishing, but `done` below still runs, so
                // a caller waiting for it is not left hanging.
                if (auto self = weak.lock(); self && load) {
                    self->publishReceipts(std::move(load->receipts));
                    self->publish(self->expiredBackupsKeptInDryRun_, load->keptInDryRun);
                }
                if (done)
                    done();
            });
        });
}

// Claims both guards for a restore or purge: binaryRun_ within this view model and the lock
// against other holders. The run is checked first, and binaryRun_ is set only once the lock is
// held, so a refusal leaves no half-started run behind. On success the caller owns `hold` and
// finds the run's number in `run`.
bool JunkCleanupViewModel::beginBackupOperation(Operation operation,
                                                std::optional<platform::Uuid> receipt,
                                                std::unique_ptr<Hold>& hold, FamilyRun& run) {
    if (binaryRun_)
        return false;
    hold = backupLock_->tryAcquire(operation, receipt);
    if (!hold)
        return false;
    run.id = ++nextRunID_;
    binaryRun_ = run;
    return true;
}

// The common path of restore, purge and purge all: claim the run, publish `state`, do `work` in
// the background, purge what has expired, then hand the fresh receipts and the message to
// finishBackupOperation. A refused start returns without publishing anything. `work` runs off the
// main thread and should turn its failures into an outcome, as the three callers do.
void JunkCleanupViewModel::runBackupOperation(Operation operation,
                                              std::optional<platform::Uuid> receipt,
                                              UniversalBinaryRestoreState state,
                                              std::optional<platform::Uuid> spared,
                                              BackupWork work) {
    std::unique_ptr<Hold> uniqueHold;
    FamilyRun run;
    if (!beginBackupOperation(operation, receipt, uniqueHold, run))
        return;
    publish(universalBinaryRestoreState_, std::move(state));
    // Turned into a shared pointer for the closure, which has to stay copyable.
    std::shared_ptr<Hold> hold = std::move(uniqueHold);
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    auto makeThinner = services_.makeThinner;
    const bool dryRun = services_.isDryRun && services_.isDryRun();
    // The clock itself is copied, not its reading, because the task asks for the time only after
    // the work is done.
    auto wallNow = services_.wallNow;
    const std::uint64_t id = run.id;
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, makeThinner, hold, dryRun, wallNow, id, spared,
         work = std::move(work)]() mutable {
            const std::shared_ptr<UniversalBinaryThinner> thinner =
                makeThinner ? makeThinner() : std::make_shared<UniversalBinaryThinner>();
            // The work runs before the thinner is switched to dry-run mode, which happens in
            // purgeExpiredAndLoad. Each `work` therefore has to check `dryRun` itself before it
            // changes anything.
            auto [kind, text] = work(*thinner, dryRun);
            // Read after the work, so a backup that expired during a long operation is already
            // covered by the purge that follows.
            const auto now = wallNow ? wallNow() : std::chrono::system_clock::now();
            ReceiptLoad load = purgeExpiredAndLoad(*thinner, now, dryRun, spared);
            // The lock goes once the work and the expiry purge are done, before the
            // main thread hears of it.
            hold.reset();
            // `kind = kind` makes an ordinary copy, since a structured binding cannot be captured
            // directly before C++20.
            scheduler->postMain(
                [weak, id, load = std::move(load), kind = kind, text = std::move(text)]() mutable {
                    if (auto self = weak.lock())
                        self->finishBackupOperation(id, std::move(load.receipts), kind,
                                                    std::move(text));
                });
        });
}

// The receipt's identifier is passed twice: once for the lock and once as the spared one. Without
// the second, a restore that failed on an expired backup would be followed at once by the purge of
// that backup, and no second attempt would be possible.
void JunkCleanupViewModel::restoreUniversalBinary(const UniversalBinaryThinningReceipt& receipt) {
    runBackupOperation(
        Operation::restore, receipt.id, UniversalBinaryRestoreState::restoring(receipt.id),
        receipt.id, [receipt](UniversalBinaryThinner& thinner, bool dryRun) -> BackupOutcome {
            // Answers before the thinner is touched. The kind is the same as for a real restore;
            // only the text tells the two apart.
            if (dryRun)
                return {UniversalBinaryRestoreMessageKind::restored,
                        platform::Lf("junk.universal.restore.dry_run.message",
                                     "Dry run: %@ would be restored. Nothing was changed.",
                                     binaryFileName(receipt))};
            try {
                thinner.restoreBinary(receipt);
                return {UniversalBinaryRestoreMessageKind::restored,
                        platform::Lf("junk.universal.restore.success.message",
                                     "Restored %@. Rescan to refresh the list.",
                                     binaryFileName(receipt))};
            } catch (const std::exception& error) {
                return {UniversalBinaryRestoreMessageKind::failed,
                        platform::Lf("junk.universal.restore.failure.message", "Restore failed: %@",
                                     std::string(error.what()))};
            }
        });
}

// Spares no receipt, unlike the restore. If this purge fails and the backup has expired as well,
// the expiry pass in the same task may try it once more.
void JunkCleanupViewModel::purgeUniversalBinaryBackup(
    const UniversalBinaryThinningReceipt& receipt) {
    runBackupOperation(
        Operation::purge, receipt.id, UniversalBinaryRestoreState::purging(receipt.id),
        std::nullopt, [receipt](UniversalBinaryThinner& thinner, bool dryRun) -> BackupOutcome {
            if (dryRun)
                return {UniversalBinaryRestoreMessageKind::purged,
                        platform::Lf("junk.universal.backup.purge.dry_run.message",
                                     "Dry run: the backup for %@ would be permanently deleted. "
                                     "Nothing was changed.",
                                     binaryFileName(receipt))};
            try {
                thinner.purgeBackup(receipt);
                return {UniversalBinaryRestoreMessageKind::purged,
                        platform::Lf("junk.universal.backup.purge.success.message",
                                     "Permanently deleted the backup for %@. This item can no "
                                     "longer be restored from Brivane.",
                                     binaryFileName(receipt))};
            } catch (const std::exception& error) {
                return {UniversalBinaryRestoreMessageKind::failed,
                        platform::Lf("junk.universal.backup.purge.failure.message",
                                     "Failed to permanently delete backup: %@",
                                     std::string(error.what()))};
            }
        });
}

// Works through the given list and not through a fresh one, so entries may have vanished since it
// was shown. One failure does not stop the rest; the outcomes are summed up in a single message.
void JunkCleanupViewModel::purgeAllUniversalBinaryBackups(
    std::vector<UniversalBinaryThinningReceipt> receipts) {
    if (receipts.empty())
        return;
    runBackupOperation(
        Operation::purgeAll, std::nullopt, UniversalBinaryRestoreState::purgingAll(), std::nullopt,
        [receipts = std::move(receipts)](UniversalBinaryThinner& thinner,
                                         bool dryRun) -> BackupOutcome {
            std::int64_t deleted = 0;
            std::vector<std::string> failures;
            for (const auto& receipt : receipts) {
                // The folder the receipt's identifier names directly below the backup root,
                // whatever path the receipt itself gives.
                const std::string folder = thinner.backupRoot().path() + "/" + receipt.id.string();
                // A folder that is already gone counts as deleted, since the wanted end is
                // reached. A list that is slightly out of date thus produces no failures.
                if (!entryExists(folder)) {
                    ++deleted;
                    continue;
                }
                // Checked before any purge is tried, so a plain file or a link under the
                // identifier's name is reported and left alone.
                if (!isRealDirectory(folder)) {
                    failures.push_back(
                        binaryFileName(receipt) + ": " +
                        platform::L("junk.universal.backup.not_a_folder", "Not a backup folder"));
                    continue;
                }
                // Comes after the two checks above, so an entry that is not a real folder is not
                // counted as one that would be deleted.
                if (dryRun) {
                    ++deleted;
                    continue;
                }
                try {
                    thinner.purgeBackup(receipt);
                    ++deleted;
                } catch (const std::exception& error) {
                    failures.push_back(binaryFileName(receipt) + ": " + error.what());
                }
            }
            std::string text;
            if (dryRun) {
                text = platform::Lpf("junk.universal.backup.purge_all.dry_run.message", deleted,
                                     "Dry run: %lld backup would be permanently deleted. Nothing "
                                     "was changed.",
                                     "Dry run: %lld backups would be permanently deleted. Nothing "
                                     "was changed.",
                                     deleted);
            } else if (failures.empty()) {
                text = platform::Lpf("junk.universal.backup.purge_all.success.message", deleted,
                                     "Permanently deleted %lld backup. This item can no longer "
                                     "be restored from Brivane.",
                                     "Permanently deleted %lld backups. These items can no longer "
                                     "be restored from Brivane.",
                                     deleted);
            } else {
                // At most two failures are spelled out to keep the message short, while the count
                // covers all of them: with five failures the text says 5 and names the first two.
                const std::vector<std::string> named(
                    failures.begin(), failures.begin() + std::min<std::size_t>(failures.size(), 2));
                text = platform::Lf(
                    "junk.universal.backup.purge_all.partial.message",
                    "Backup deletion finished. Succeeded: %@. Failed: %@. %@",
                    platform::localizedDecimal(deleted),
                    platform::localizedDecimal(static_cast<std::int64_t>(failures.size())),
                    platform::localizedList(named));
            }
            // A purge that left backups behind did not do what was asked.
            const auto kind = !dryRun && !failures.empty()
                                  ? UniversalBinaryRestoreMessageKind::failed
                                  : UniversalBinaryRestoreMessageKind::purged;
            return {kind, std::move(text)};
        });
}

// The list model is filled from the member because `receipts` has been moved from by then. Going
// through this one function keeps the published list and the model in step.
void JunkCleanupViewModel::publishReceipts(std::vector<UniversalBinaryThinningReceipt> receipts) {
    publish(universalBinaryRecoveryReceipts_, std::move(receipts));
    recoveryReceiptsModel_.assign(universalBinaryRecoveryReceipts_);
}

// The counterpart of beginBackupOperation on the main thread. A result whose run number is out of
// date is dropped whole; an abandoned run is cleared but publishes neither receipts nor message.
void JunkCleanupViewModel::finishBackupOperation(
    std::uint64_t run, std::vector<UniversalBinaryThinningReceipt> receipts,
    UniversalBinaryRestoreMessageKind kind, std::string text) {
    if (!binaryRun_ || binaryRun_->id != run)
        return;
    const bool abandoned = binaryRun_->abandoned;
    binaryRun_.reset();
    if (abandoned)
        return;
    // The receipts go out before the message, so whoever reacts to the message already sees the
    // list as it is after the operation.
    publishReceipts(std::move(receipts));
    publish(universalBinaryRestoreState_,
            UniversalBinaryRestoreState::message(kind, std::move(text)));
}

}  // namespace brivane
