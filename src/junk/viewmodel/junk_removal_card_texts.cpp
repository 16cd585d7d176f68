/*
 * Builds the wording, figures and badges of the removal cards from requests, reports and receipts.
 * The functions keep no state: the current time, the date settings and the dry-run flag are passed
 * in where they matter. They follow a removal through its stages, from confirmation through
 * progress to result, for mixed selections, simulator runtimes, junk files and universal binaries,
 * and end with the recovery list and its messages. A dry run shows zero bytes as freed in the
 * figures and puts the estimate in a separate note, so the two must be changed together.
 */
#include "junk/viewmodel/junk_removal_card_texts.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "junk/diagnostics/junk_removal_diagnostics.h"
#include "junk/viewmodel/junk_review_texts.h"
#include "platform/text/list_format.h"
#include "platform/text/localization.h"
#include "platform/text/utf8.h"
#include "scan/byte_count_format.h"

namespace brivane {

namespace {

using Category = JunkCleanupManagerCategory;
using platform::L;
using platform::Lf;
using platform::Lpf;

// Works for any target type with a size field, so files, runtimes and binaries share it. An empty
// list gives 0. The addition is plain, so the sum must fit in 64 bits.
template <class Target>
std::int64_t sizeSum(const std::vector<Target>& targets) {
    std::int64_t sum = 0;
    for (const Target& target : targets)
        sum += target.size;
    return sum;
}

std::string decimal(std::int64_t value) {
    return platform::localizedDecimal(value);
}

// A file's name as a sentence or a row may show it (see platform::visibleName).
std::string fileName(const std::string& path) {
    return platform::visibleName(std::filesystem::path(path).filename().string());
}

// The fields are the symbol name, the symbol's colour and the tint behind it, in that order;
// restoreMessageBadge mixes the warning symbol with the success tint.
constexpr JunkCardBadge kWarningBadge{"exclamationmark.triangle.fill", "FFD166", "FFD166"};
constexpr JunkCardBadge kSuccessBadge{"checkmark.circle.fill", "B7FF8A", "79E85F"};

}  // namespace

double removalProgressFraction(int completed, int total) {
    // Guards the division and gives an empty bar for a run without items. Otherwise 3 of 4 gives
    // 0.75, and a count past the total, such as 5 of 4, is held at 1.
    if (total < 1)
        return 0;
    return std::clamp(static_cast<double>(completed) / static_cast<double>(total), 0.0, 1.0);
}

// ---- scoped confirmation ----

std::string scopedConfirmationTitle() {
    return L("junk.cleanup.scoped_confirm.title", "Remove the selected items?");
}

std::string scopedConfirmationBody() {
    return L("junk.cleanup.scoped_confirm.body",
             "These items are cleaned in turn by type. Files are permanently deleted and cannot be "
             "recovered; universal binaries are thinned in place; simulator runtimes are removed "
             "via simctl and can be re-downloaded.");
}

// One row per kind of item, in a fixed order: files, Trash contents, runtimes, universal binaries.
// Of 10 files with 6 in the Trash, the first row counts 4 and the second 6, so no file is shown
// twice.
std::vector<JunkScopedBucket> scopedBuckets(const JunkScopedRemovalRequest& request) {
    std::vector<JunkScopedBucket> buckets;
    const auto add = [&](std::string_view symbol, std::string label, std::size_t count,
                         std::int64_t bytes) {
        // A kind with nothing selected gets no row, so an empty request gives an empty list.
        if (count == 0)
            return;
        // The count goes in twice: first to choose between the singular and plural form, then as
        // the number printed in it.
        buckets.push_back(
            {symbol, std::move(label),
             Lpf("junk.cleanup.scoped_confirm.bucket.count", static_cast<std::int64_t>(count),
                 "%lld item", "%lld items", static_cast<long long>(count)),
             formatByteCount(bytes)});
    };
    // The Trash's contents apart from the other files: this run empties it.
    const JunkTrashShare trash = trashShare(request.files);
    // The subtractions rely on the Trash share being counted from this same file list. A larger
    // count would wrap around, since the sizes are unsigned.
    add("doc.on.doc.fill", L("junk.cleanup.scoped_confirm.bucket.files", "Files"),
        request.files.size() - static_cast<std::size_t>(trash.count),
        sizeSum(request.files) - trash.bytes);
    add("trash.fill", L("junk.cleanup.scoped_confirm.bucket.trash", "Empties the Trash"),
        static_cast<std::size_t>(trash.count), trash.bytes);
    add("apps.iphone", L("junk.cleanup.scoped_confirm.bucket.runtimes", "Simulator runtimes"),
        request.runtimes.size(), sizeSum(request.runtimes));
    add("cpu", L("junk.cleanup.scoped_confirm.bucket.universal", "Universal binaries"),
        request.ubs.size(), sizeSum(request.ubs));
    return buckets;
}

// The files' sum already includes the Trash contents, so they are not added again and the total
// matches the rows of scopedBuckets before rounding.
std::string scopedTotalText(const JunkScopedRemovalRequest& request) {
    return formatByteCount(sizeSum(request.files) + sizeSum(request.runtimes) +
                           sizeSum(request.ubs));
}

// ---- simulator runtimes ----

std::string simulatorConfirmationTitle() {
    return L("junk.cleanup.simulator.confirm.title", "Delete these simulator runtimes?");
}

std::string simulatorConfirmationBody() {
    return L(
        "junk.cleanup.simulator.confirm.body",
        "These simulator runtimes are removed via Xcode\u2019s simctl and can be re-downloaded "
        "later. A runtime in use by a running simulator is skipped automatically.");
}

std::string simulatorConfirmationDeleteTitle() {
    return L("junk.cleanup.simulator.confirm.delete", "Delete");
}

std::string simulatorTotalText(const std::vector<SimulatorRuntimeRemovalTarget>& targets) {
    return formatByteCount(sizeSum(targets));
}

std::string simulatorProgressTitle() {
    return L("junk.cleanup.simulator.progress.title", "Deleting simulator runtimes\u2026");
}

std::string simulatorProgressCounter(int completed, int total) {
    // The format serves as its own key, and the casts give the %lld placeholders the argument type
    // they require.
    return Lf("%lld/%lld", "%lld/%lld", static_cast<long long>(completed),
              static_cast<long long>(total));
}

std::string simulatorResultTitle(bool dryRun) {
    // The dry-run title shares its key with the junk-file result, so a change of that text reaches
    // both cards.
    return dryRun ? L("junk.removal.result.title.dryrun", "Dry Run \u00B7 Nothing Deleted")
                  : L("junk.cleanup.simulator.result.title", "Done");
}

std::vector<JunkCardFigure> simulatorResultRows(const SimulatorRuntimeRemovalReport& report,
                                                bool dryRun) {
    // A dry run deletes nothing: its validated runtimes are `wouldDelete`. Only a runtime
    // in use is a skip; anything else that stayed is said to have stayed.
    const int done = dryRun ? report.wouldDeleteCount() : report.deletedCount();
    // Counted from the outcomes, since only the skippedBooted kind means that a running simulator
    // held the runtime.
    int inUse = 0;
    for (const auto& outcome : report.outcomes)
        inUse += outcome.kind == SimulatorRuntimeRemovalKind::skippedBooted ? 1 : 0;
    // What remains after the done and in-use ones: 5 outcomes with 2 deleted and 1 in use leave 2.
    // The lower bound of 0 keeps a mismatch between the counts from showing a negative number.
    const int notDeleted = std::max(0, static_cast<int>(report.outcomes.size()) - done - inUse);
    // These two rows are shown even at zero. A real run prefers the measured freed space and falls
    // back to the estimate only when there was no measurement; a measured 0 is kept as 0.
    std::vector<JunkCardFigure> rows{
        {dryRun ? L("junk.removal.result.metric.would_remove", "Would delete")
                : L("junk.cleanup.simulator.result.deleted", "Deleted"),
         std::to_string(done)},
        {L("junk.cleanup.simulator.result.freed", "Freed"),
         formatByteCount(dryRun ? 0
                                : report.measuredFreedBytes.value_or(report.estimatedFreedBytes))},
    };
    // The two rows for runtimes that stayed appear only when they have something to count, which
    // keeps a fully successful result to two rows.
    if (inUse >= 1)
        rows.push_back({L("junk.cleanup.simulator.result.skipped", "Skipped (in use)"),
                        std::to_string(inUse)});
    if (notDeleted >= 1)
        rows.push_back({L("junk.cleanup.simulator.result.not_deleted", "Not deleted"),
                        std::to_string(notDeleted)});
    return rows;
}

std::optional<std::string> simulatorDryRunNote(const SimulatorRuntimeRemovalReport& report,
                                               bool dryRun) {
    // A real run has no note. In a dry run the note carries the estimate, because the Freed row of
    // simulatorResultRows shows zero.
    if (!dryRun)
        return std::nullopt;
    return Lf("junk.cleanup.simulator.result.dryrun.note",
              "Dry-run test mode: nothing was actually deleted. Would free about %@.",
              formatByteCount(report.wouldFreeBytes()));
}

std::string simulatorRescanTitle() {
    return L("junk.cleanup.simulator.result.rescan", "Rescan");
}

std::string simulatorDoneTitle() {
    return L("junk.cleanup.simulator.result.close", "Done");
}

// ---- universal-binary progress ----

std::string binaryProgressTitle() {
    return L("junk.universal.safe_removal.progress.title", "Safely Removing");
}

std::string binaryProgressDetail(int completed, int total) {
    // The counts are formatted before insertion, hence the %@ placeholders here where
    // simulatorProgressCounter uses %lld.
    return Lf("junk.universal.safe_removal.progress.detail",
              "Progress: %@/%@. Running backup, thinning, signature validation, and failure "
              "rollback.",
              decimal(completed), decimal(total));
}

// ---- junk-file cards ----

std::string removalMethodLabel(Category category, bool dryRun) {
    // Tested before the category, so a dry run on the Trash is not labelled as a permanent delete.
    if (dryRun)
        return L("junk.removal.confirmation.method.dry_run", "Dry run");
    return category == Category::trashBins
               ? L("junk.removal.confirmation.method.permanent_delete", "Permanent delete")
               : L("junk.removal.confirmation.method.direct_remove", "Direct removal");
}

std::string_view fileConfirmationSymbol(Category category) {
    return category == Category::trashBins ? "trash.fill" : "checkmark.shield.fill";
}

std::vector<JunkCardFigure> fileConfirmationFigures(
    Category category, const std::vector<JunkFileRemovalTarget>& targets, bool dryRun) {
    // The item count is the number of targets, so a selected folder counts as one item however
    // much it contains. The release figure is the sum of the targets' sizes and is an estimate,
    // also in a dry run.
    return {
        {L("junk.removal.confirmation.metric.items", "Items"), std::to_string(targets.size())},
        {L("junk.removal.confirmation.metric.estimated_release", "Estimated release"),
         formatByteCount(sizeSum(targets))},
        {L("junk.removal.confirmation.metric.method", "Method"),
         removalMethodLabel(category, dryRun)},
    };
}

std::vector<JunkCardLine> fileConfirmationSafetyLines(Category category, bool dryRun) {
    std::string scope;
    // The warning about irreversible deletion is for a real run on the Trash. A dry run there gets
    // the general line, as nothing is deleted.
    if (category == Category::trashBins && !dryRun) {
        scope = L("junk.removal.confirmation.safety.trash_irreversible",
                  "Trash items will be permanently deleted and cannot be restored from Trash.");
    } else {
        scope = L("junk.removal.confirmation.safety.selected_only",
                  "Only selected files or folders will be processed; unselected items will not be "
                  "removed.");
    }
    return {
        {"checkmark.shield",
         L("junk.removal.confirmation.safety.running_apps",
           "Brivane rechecks running apps before removal and skips items that may be in use.")},
        {"folder.badge.minus", std::move(scope)},
        {"arrow.clockwise",
         L("junk.removal.confirmation.safety.rescan_after",
           "Rescan after removal to refresh the list and released-space totals.")},
    };
}

bool fileConfirmationIsDestructive(Category category, bool dryRun) {
    // The same condition as the irreversible-deletion line in fileConfirmationSafetyLines; keep
    // the two alike, or the card's style and its text will disagree.
    return category == Category::trashBins && !dryRun;
}

std::string fileProgressTitle() {
    return L("junk.removal.progress.title", "Removing");
}

std::string fileProgressDetail(int completed, int total, Category category) {
    // Completed and total are formatted first, then the category's title is placed in the
    // sentence, so a translation must keep three placeholders.
    return Lf("junk.removal.progress.detail",
              "Progress: %@/%@. Removing %@; failed or occupied items will be kept and explained "
              "in the results.",
              decimal(completed), decimal(total), title(category));
}

std::string removalResultTitle(const JunkFileRemovalReport& report, bool dryRun) {
    // The order decides the title. An early stop outranks everything else, so a cancelled dry run
    // says "Stopped", and a dry run outranks items that were not removed. Only a run that passes
    // all four tests is called complete.
    if (report.terminationReason == JunkRemovalTerminationReason::cancelled)
        return L("junk.removal.result.title.cancelled", "Stopped");
    if (report.terminationReason == JunkRemovalTerminationReason::journalFull)
        return L("junk.removal.result.title.journal_full", "Stopped \u00B7 Disk Full");
    if (dryRun)
        return L("junk.removal.result.title.dryrun", "Dry Run \u00B7 Nothing Deleted");
    if (report.notRemovedCount() != 0)
        return L("junk.removal.result.title.partial", "Some Items Were Not Removed");
    return L("junk.removal.result.title.completed", "Removal Complete");
}

std::string removalResultSummary(const JunkFileRemovalReport& report) {
    // The base sentence is present in every result, and the clauses below are appended only when
    // they apply. With 3 removed, 1 failed and 2 already gone, it reads "Succeeded: 3. Failed:
    // 1.", then the rescan hint, then "Already gone: 2."
    std::string summary =
        Lf("junk.removal.result.summary.default",
           "Succeeded: %@. Failed: %@. Rescan to refresh the %@ list.",
           decimal(static_cast<std::int64_t>(report.removedCount())),
           decimal(static_cast<std::int64_t>(report.failures.size())), title(report.category));
    // This clause and the next begin with a space inside their own text, so a translation has to
    // keep it to stay apart from the sentence before.
    if (const std::size_t gone = report.alreadyGoneCount(); gone != 0) {
        summary += Lf("junk.removal.result.summary.already_gone_clause", " Already gone: %@.",
                      decimal(static_cast<std::int64_t>(gone)));
    }
    if (!report.protections.empty()) {
        summary += Lf("junk.removal.result.summary.protected_clause", " Protected: %@.",
                      decimal(static_cast<std::int64_t>(report.protections.size())));
    }
    // The note is a sentence of its own without a leading space, so the space is added here.
    if (const auto note = journalIncompleteNote(report))
        summary += " " + *note;
    return summary;
}

JunkCardBadge fileResultBadge(const JunkFileRemovalReport& report) {
    // Green needs all three conditions. An incomplete journal warns even if every item was
    // removed, because the record of the run is then not whole.
    return report.notRemovedCount() == 0 && report.journalComplete &&
                   report.terminationReason != JunkRemovalTerminationReason::journalFull
               ? kSuccessBadge
               : kWarningBadge;
}

std::vector<JunkCardFigure> fileResultFigures(const JunkFileRemovalReport& report, bool dryRun) {
    // Adds up what the single successes report as freed, whereas fileResultFreedSpaceText works
    // from the report's overall estimate and measurement, so the two amounts on a card can differ.
    std::int64_t freed = 0;
    for (const auto& success : report.successes)
        freed += success.freedBytes;
    // The removed count is kept in a dry run under the label "Would delete", while the released
    // amount is forced to zero.
    return {
        {dryRun ? L("junk.removal.result.metric.would_remove", "Would delete")
                : L("junk.removal.result.metric.removed", "Removed"),
         decimal(static_cast<std::int64_t>(report.removedCount()))},
        {L("junk.removal.result.metric.not_removed", "Not removed"),
         decimal(static_cast<std::int64_t>(report.notRemovedCount()))},
        {L("junk.removal.result.metric.released", "Released"), formatByteCount(dryRun ? 0 : freed)},
    };
}

std::string fileResultFreedSpaceText(const JunkFileRemovalReport& report, bool dryRun) {
    if (dryRun) {
        return Lf("junk.removal.result.dryrun.note",
                  "Dry-run test mode: items passed validation but nothing was actually deleted. "
                  "Would free about %@.",
                  formatByteCount(report.estimatedRemovedBytes));
    }
    // A real run hands over the estimate, the measurement and the measurement's quality together,
    // so that the explanation can weigh one against the other.
    return freedSpaceExplanation(report.estimatedRemovedBytes, report.measuredFreedBytes,
                                 report.measurementQuality);
}

// ---- universal-binary safe removal ----

int distinctAppCount(const std::vector<UniversalBinaryRemovalTarget>& targets) {
    // The set drops repeated paths: two binaries inside one app count as one app. Paths are
    // compared as text, so two spellings of the same folder would count twice.
    std::set<std::string> apps;
    for (const auto& target : targets)
        apps.insert(target.appPath);
    return static_cast<int>(apps.size());
}

std::vector<JunkCardFigure> safeRemovalFigures(
    const std::vector<UniversalBinaryRemovalTarget>& targets) {
    // Apps and binaries are separate figures because an app can hold several binaries: three
    // targets spread over two apps show 2 and 3.
    return {
        {L("junk.universal.safe_removal.metric.apps", "Apps"),
         std::to_string(distinctAppCount(targets))},
        {L("junk.universal.safe_removal.metric.binaries", "Binaries"),
         std::to_string(targets.size())},
        {L("junk.universal.safe_removal.metric.estimated", "Estimated"),
         formatByteCount(sizeSum(targets))},
    };
}

std::optional<std::string> backupExpiryText(UniversalBinaryBackupRetention retention,
                                            JunkWallTime now,
                                            const platform::DateFormatSettings& settings) {
    // No expiry is the signal by which retentionSummary picks its text about immediate deletion.
    if (retention == UniversalBinaryBackupRetention::purgeImmediately)
        return std::nullopt;
    // The interval is added to the caller's time, so the date shown is a forecast. For an interval
    // of 24 hours, 03-05 10:00 gives 03-06 10:00. The pattern is fixed, month before day, in each
    // language.
    return platform::LocalDateFormatter::fromPattern("MM-dd HH:mm", settings)
        .format(now + expiryInterval(retention));
}

std::string retentionSummary(UniversalBinaryBackupRetention retention, JunkWallTime now,
                             const platform::DateFormatSettings& settings) {
    // The presence of an expiry chooses the text, so the retention setting is examined in one
    // place only.
    if (const auto expiry = backupExpiryText(retention, now, settings)) {
        return Lf("junk.universal.safe_removal.retention.keep_until.summary",
                  "The original binary is kept until %@ and can be restored to its original path "
                  "before then.",
                  *expiry);
    }
    return L("junk.universal.safe_removal.retention.purge_immediately.summary",
             "A temporary backup is kept only during processing. It is deleted immediately "
             "afterward and cannot be restored later.");
}

std::vector<JunkCardLine> safeRemovalSafetyLines(UniversalBinaryBackupRetention retention,
                                                 JunkWallTime now,
                                                 const platform::DateFormatSettings& settings) {
    // Only the first line depends on the retention setting; the other three hold for any safe
    // removal.
    return {
        {"externaldrive.badge.checkmark", retentionSummary(retention, now, settings)},
        {"cpu", L("junk.universal.safe_removal.safety.architecture_copy",
                  "Keeps only the architecture this Mac needs and removes the other architecture "
                  "slice.")},
        {"signature", L("junk.universal.safe_removal.safety.signature_rollback",
                        "Each processed file is signature-checked; failed items roll back "
                        "immediately.")},
        {"exclamationmark.lock",
         L("junk.universal.safe_removal.safety.permission_skip",
           "Items without permission or protected by the system are skipped, never forced.")},
    };
}

std::string safeRemovalTitle() {
    return L("junk.universal.safe_removal.confirmation.title", "Safely Remove Universal Binaries");
}

std::string safeRemovalDescription() {
    return L("junk.universal.safe_removal.confirmation.description",
             "Brivane backs up the original binary, removes only architectures this Mac does not "
             "need, and automatically rolls back if signature validation fails.");
}

std::string safeRemovalRetentionHeading() {
    return L("junk.universal.safe_removal.backup_retention.title", "Backup retention");
}

std::string safeRemovalStartTitle() {
    return L("junk.universal.safe_removal.confirmation.start", "Start Safe Removal");
}

// ---- universal-binary result ----

std::string recoveryDateText(JunkWallTime time, const platform::DateFormatSettings& settings) {
    // A skeleton names only the wanted fields and leaves their order and the 12 or 24 hour clock
    // to the locale, unlike the fixed pattern in backupExpiryText.
    return platform::LocalDateFormatter::fromSkeleton("MMMdjmm", settings).format(time);
}

std::optional<JunkWallTime> earliestBackupExpiry(const UniversalBinaryRemovalReport& report) {
    std::optional<JunkWallTime> earliest;
    for (const auto& success : report.successes) {
        // A success counts only if its backup was kept and has an expiry date. With kept backups
        // expiring on 3 May and 1 May and a purged one dated 30 April, the result is 1 May; with
        // none that qualify it is empty.
        if (success.backupRetained && success.backupExpiresAt &&
            (!earliest || *success.backupExpiresAt < *earliest)) {
            earliest = success.backupExpiresAt;
        }
    }
    return earliest;
}

std::string binaryResultTitle(const UniversalBinaryRemovalReport& report, bool dryRun) {
    // A dry run is named as such even if some items failed; the failures then show only in the
    // summary and figures.
    if (dryRun)
        return L("junk.removal.result.title.dryrun", "Dry Run \u00B7 Nothing Deleted");
    if (!report.failures.empty())
        return L("junk.universal.safe_removal.result.title.partial",
                 "Some Items Were Not Processed");
    return L("junk.universal.safe_removal.result.title.completed", "Safe Removal Complete");
}

std::string binaryResultSummary(const UniversalBinaryRemovalReport& report, bool dryRun,
                                const platform::DateFormatSettings& settings) {
    const std::string successes = decimal(static_cast<std::int64_t>(report.successes.size()));
    const std::string failures = decimal(static_cast<std::int64_t>(report.failures.size()));
    // One kept backup is enough, since the summary then has to mention the recovery entry.
    const bool retained =
        std::any_of(report.successes.begin(), report.successes.end(),
                    [](const UniversalBinaryRemovalSuccess& s) { return s.backupRetained; });
    // A dry run made no backups, so it says just that.
    if (dryRun || report.successes.empty()) {
        // Also reached when nothing succeeded, where no backup can have been kept. The key speaks
        // of failure only, but a successful dry run uses this text too.
        return Lf("junk.universal.safe_removal.result.summary.all_failed",
                  "Succeeded: %@. Failed: %@. No new backups were created.", successes, failures);
    }
    if (!retained) {
        return Lf("junk.universal.safe_removal.result.summary.backups_purged",
                  "Succeeded: %@. Failed: %@. Backups were deleted immediately by this setting and "
                  "cannot be restored from the recovery entry.",
                  successes, failures);
    }
    // At this point a backup was kept. Without any expiry date there is no automatic cleaning to
    // announce, so the text names only the manual ways out.
    const auto expiry = earliestBackupExpiry(report);
    if (!expiry) {
        return Lf("junk.universal.safe_removal.result.summary.backups_retained",
                  "Succeeded: %@. Failed: %@. Backups are retained and can be restored or "
                  "permanently deleted from the recovery entry.",
                  successes, failures);
    }
    // Gives the earliest date, because cleaning starts with the first backup to expire and later
    // ones may remain after it.
    return Lf("junk.universal.safe_removal.result.summary.backups_expire",
              "Succeeded: %@. Failed: %@. Backups will start auto-cleaning at %@; you can restore "
              "or permanently delete them earlier.",
              successes, failures, recoveryDateText(*expiry, settings));
}

JunkCardBadge binaryResultBadge(const UniversalBinaryRemovalReport& report) {
    // Looks at failures alone, so a dry run without failures also gets the success badge.
    return report.failures.empty() ? kSuccessBadge : kWarningBadge;
}

namespace {
// In a dry run the successes carry the bytes that would have been freed. Callers must therefore
// show this sum as an estimate there, as binaryResultDryRunNote does, and not as released space.
std::int64_t releasedBytes(const UniversalBinaryRemovalReport& report) {
    std::int64_t sum = 0;
    for (const auto& success : report.successes)
        sum += success.freedBytes;
    return sum;
}
}  // namespace

std::vector<JunkCardFigure> binaryResultFigures(const UniversalBinaryRemovalReport& report,
                                                bool dryRun) {
    // Uses the number of successes and failures as they stand, also in a dry run; only the
    // released amount is replaced by zero.
    return {
        {L("junk.universal.safe_removal.result.metric.processed", "Processed"),
         decimal(static_cast<std::int64_t>(report.successes.size()))},
        {L("junk.universal.safe_removal.result.metric.not_processed", "Not processed"),
         decimal(static_cast<std::int64_t>(report.failures.size()))},
        {L("junk.universal.safe_removal.result.metric.app_released", "Released in apps"),
         formatByteCount(dryRun ? 0 : releasedBytes(report))},
    };
}

std::optional<std::string> binaryResultDryRunNote(const UniversalBinaryRemovalReport& report,
                                                  bool dryRun) {
    if (!dryRun)
        return std::nullopt;
    return Lf("junk.removal.result.dryrun.note",
              "Dry-run test mode: items passed validation but nothing was actually deleted. Would "
              "free about %@.",
              formatByteCount(releasedBytes(report)));
}

std::string binaryFailureNameLine(const UniversalBinaryRemovalFailure& failure) {
    // Both names pass through visibleName before display, as fileName does for paths, so the app
    // and the item are treated alike.
    return Lf("%@ \u00B7 %@", "%@ \u00B7 %@", platform::visibleName(failure.appName),
              platform::visibleName(failure.displayName));
}

// ---- recovery ----

bool recoveryOperationActive(const UniversalBinaryRestoreState& state) {
    using Case = UniversalBinaryRestoreState::Case;
    // The three kinds in which work is under way; any other kind counts as idle.
    return state.kind == Case::restoring || state.kind == Case::purging ||
           state.kind == Case::purgingAll;
}

JunkRecoveryRowFlags recoveryRowFlags(const UniversalBinaryRestoreState& state,
                                      const platform::Uuid& receipt) {
    using Case = UniversalBinaryRestoreState::Case;
    // A state without a receipt ID belongs to no row, so the optional is tested before it is read.
    const bool mine = state.receiptID && *state.receiptID == receipt;
    // The first two flags mark the single row being worked on, the third is the same for all rows.
    // While everything is being purged, no row is marked as purging by itself, yet the third flag
    // is set on each.
    return {state.kind == Case::restoring && mine, state.kind == Case::purging && mine,
            recoveryOperationActive(state)};
}

std::string recoveryTitle() {
    return L("junk.universal.recovery.title", "Restore Removed Items");
}

std::string recoveryDescription() {
    return L("junk.universal.recovery.description",
             "These are original binary backups kept during safe removal. Expired backups are "
             "cleaned up when this page opens, and you can also permanently delete them manually.");
}

std::string recoveryEmptyText() {
    return L("junk.universal.recovery.empty", "No restorable universal-binary backups yet.");
}

std::string recoveryPurgeAllTitle() {
    return L("junk.universal.recovery.purge_all.button", "Permanently Delete All");
}

std::string recoveryRestorableSizeText(const UniversalBinaryThinningReceipt& receipt) {
    // Restoring brings back the difference: 10 MB thinned to 6 MB gives 4 MB. A thinned file that
    // is no smaller than the original gives zero, not a negative size.
    return formatByteCount(std::max<std::int64_t>(0, receipt.originalSize - receipt.thinnedSize));
}

std::string recoveryFinalRemovalText(const UniversalBinaryThinningReceipt& receipt,
                                     JunkWallTime now,
                                     const platform::DateFormatSettings& settings) {
    // A receipt without an expiry date is kept until someone deletes it, and this test also
    // protects the reads of the date below.
    if (!receipt.backupExpiresAt)
        return L("junk.universal.recovery.row.final_removal.manual", "Final removal: manual");
    // The exact moment of expiry already counts as expired.
    if (*receipt.backupExpiresAt <= now)
        return L("junk.universal.recovery.row.final_removal.expired", "Final removal: expired");
    return Lf("junk.universal.recovery.row.final_removal.date", "Final removal: %@",
              recoveryDateText(*receipt.backupExpiresAt, settings));
}

std::string recoveryRowNameLine(const UniversalBinaryThinningReceipt& receipt) {
    const std::string app =
        platform::visibleName(std::filesystem::path(receipt.appPath).stem().string());
    // The app is shown by its stem, so /Applications/Foo.app appears as "Foo", while the binary
    // keeps its whole file name.
    return Lf("%@ \u00B7 %@", "%@ \u00B7 %@", app, fileName(receipt.binaryPath));
}

std::string recoveryRowDetailLine(const UniversalBinaryThinningReceipt& receipt, JunkWallTime now,
                                  const platform::DateFormatSettings& settings) {
    // The order of the arguments fixes the meaning of the four placeholders: architecture,
    // restorable size, removal date, final removal. The last is a complete phrase of its own.
    return Lf("junk.universal.recovery.row.detail",
              "%@ removed \u00B7 %@ restorable \u00B7 Safe removal date %@ \u00B7 %@",
              receipt.removedArchitecture, recoveryRestorableSizeText(receipt),
              recoveryDateText(receipt.createdAt, settings),
              recoveryFinalRemovalText(receipt, now, settings));
}

std::string recoveryRowDeleteTitle(const JunkRecoveryRowFlags& flags) {
    // The label changes only on the row whose backup is being deleted; the others keep the normal
    // title while that work runs.
    return flags.isPurging ? L("junk.universal.recovery.row.deleting", "Deleting")
                           : L("junk.universal.recovery.row.delete", "Permanently Delete");
}

std::string recoveryRowRestoreTitle(const JunkRecoveryRowFlags& flags) {
    return flags.isRestoring ? L("junk.universal.recovery.row.restoring", "Restoring")
                             : L("common.restore", "Restore");
}

std::optional<JunkBannerTexts> recoveryBannerTexts(
    const JunkRecoveryBanners& banners,
    const std::vector<UniversalBinaryThinningReceipt>& receipts) {
    // A pending single deletion comes before the question about deleting all, so at most one
    // banner is shown. It names the binary's file, not its full path.
    if (banners.pendingPurge) {
        return JunkBannerTexts{
            L("junk.universal.recovery.purge_one.title", "Permanently delete this backup?"),
            Lf("junk.universal.recovery.purge_one.message",
               "After %@ is deleted, it cannot be restored from Brivane. You would need to "
               "reinstall it or use an external backup.",
               fileName(banners.pendingPurge->binaryPath)),
            L("junk.universal.recovery.purge_one.confirm", "Permanently Delete")};
    }
    // The receipts serve only for the count, which picks the singular or plural message: one
    // backup gives "this item", three give "these items".
    if (banners.confirmingPurgeAll) {
        return JunkBannerTexts{
            L("junk.universal.recovery.purge_all.title", "Permanently delete all backups?"),
            Lpf("junk.universal.recovery.purge_all.message",
                static_cast<std::int64_t>(receipts.size()),
                "This will delete %lld backup in the current list. After deletion, this item "
                "cannot be restored from Brivane.",
                "This will delete %lld backups in the current list. After deletion, these items "
                "cannot be restored from Brivane.",
                static_cast<long long>(receipts.size())),
            L("junk.universal.recovery.purge_all.confirm", "Permanently Delete All")};
    }
    // With neither question open there is no banner.
    return std::nullopt;
}

// ---- restore message ----

std::string restoreMessageTitle(UniversalBinaryRestoreMessageKind kind, bool dryRun) {
    // Failure is tested before the dry run, so a dry run that failed is not reported as "Nothing
    // Changed".
    if (kind == UniversalBinaryRestoreMessageKind::failed)
        return L("junk.universal.restore_message.failure.title", "Operation Not Completed");
    if (dryRun)
        return L("junk.universal.restore_message.dry_run.title", "Dry Run \u00B7 Nothing Changed");
    if (kind == UniversalBinaryRestoreMessageKind::restored)
        return L("junk.universal.restore_message.restored.title", "Restore Complete");
    // Any kind other than failed or restored ends here, as a deleted backup.
    return L("junk.universal.restore_message.purged.title", "Backup Deleted");
}

JunkCardBadge restoreMessageBadge(UniversalBinaryRestoreMessageKind kind) {
    // Every kind sits on the same green tint; only the symbol warns.
    if (kind == UniversalBinaryRestoreMessageKind::failed)
        return {"exclamationmark.triangle.fill", "FFD166", "79E85F"};
    return kSuccessBadge;
}

}  // namespace brivane
