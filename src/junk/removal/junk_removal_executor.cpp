/*
 * Carries out a removal plan and reports what became of its items. The run records its start,
 * reads the free space and lets a few threads take items through one shared cursor. Each item
 * passes a chain of read-only checks, and the first that objects decides its outcome; a dry run
 * ends after them. A live item needs its attempt in the journal before the disk is touched, and an
 * outcome event follows. Once the threads have ended, the outcomes are put back into plan order,
 * free space is read again and the summary is written.
 */
#include "junk/removal/junk_removal_executor.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "junk/removal/junk_removal_error.h"
#include "platform/core/clock.h"
#include "platform/core/locations.h"
#include "platform/core/trace.h"
#include "platform/text/localization.h"
#include "scan/deletion_safety_guard.h"

namespace brivane {

namespace {

using platform::FileURL;
using platform::TraceLine;

std::string recheckMessage() {
    return platform::L("junk.removal.execution.safety_recheck_failed.message",
                       "The safety recheck before deletion failed because the path changed after "
                       "validation, so Brivane skipped it.");
}

std::string classificationMessage() {
    return platform::L("junk.removal.execution.classification_missing.message",
                       "Brivane skipped this item because it lacked the safety classification "
                       "required for permanent deletion.");
}

std::string identityMessage() {
    return platform::L("junk.removal.execution.identity_mismatch.message",
                       "The target changed after the safety check (file identity mismatch), so "
                       "Brivane skipped deletion for safety.");
}

std::string subtreeMessage() {
    return platform::L("junk.removal.execution.subtree_protected.message",
                       "The directory contains protected items (critical app caches, user data, "
                       "or out-of-bound links), so Brivane skipped deletion for safety.");
}

// The outcome kind is subtreeProtected here as well; this text and the trigger reason tell an
// unfinished walk from a protected item that was found.
std::string truncatedMessage() {
    return platform::L("junk.removal.execution.subtree_truncated_protected.message",
                       "This folder is too large to fully verify as safe and may contain personal "
                       "data, so Brivane skipped it to avoid deleting anything irreplaceable.");
}

std::string runningAppMessage() {
    return platform::L("junk.removal.execution.running_app_protected.message",
                       "The owning app is currently running, so Brivane skipped deleting its "
                       "cache for safety.");
}

std::string auditWriteFailedMessage() {
    return platform::L("junk.removal.execution.audit_write_failed.message",
                       "Brivane could not record this deletion in its audit journal, so it "
                       "skipped the item.");
}

std::string nothingRemovedMessage(const std::string& description) {
    return platform::Lf("junk.removal.execution.directory_nothing_removed",
                        "Nothing in this folder could be removed: %@", description);
}

// Also chosen when the folder still exists but its entries could not be counted before or after,
// because a loss cannot be ruled out then.
std::string partialMessage(const std::string& description) {
    return platform::Lf("junk.removal.execution.partial_directory_failure_with_error",
                        "Directory removal stopped after a partial delete: %@", description);
}

std::string afterErrorMessage(const std::string& description) {
    return platform::Lf("junk.removal.execution.thrown_after_remove.message",
                        "Deletion completed, but the filesystem returned an error afterward: %@",
                        description);
}

// Joins device, inode and type with slashes for trace lines: device 16, inode 4021 and a regular
// file give "16/4021/regular".
std::string identityText(const RemovalFileIdentity& identity) {
    return std::to_string(identity.device) + "/" + std::to_string(identity.inode) + "/" +
           std::string(rawValue(identity.fileType));
}

// A journal that takes nothing: with no sink, no attempt is ever recorded, so nothing
// is ever removed.
class RefusingAuditSink final : public JunkRemovalAuditSink {
  public:
    bool recordRunStart(const platform::Uuid&, std::string_view, std::int64_t, std::int64_t,
                        bool) override {
        return false;
    }
    bool appendEvent(const JunkRemovalAuditEvent&, JunkRemovalAuditDurabilityTier) override {
        return false;
    }
    // This answer is the one that keeps the disk untouched: ItemRemoval::run takes false as a
    // failed item and returns before performRemoval. A refused run start is only traced.
    bool appendWriteAheadEvent(const JunkRemovalAuditEvent&,
                               JunkRemovalAuditDurabilityTier) override {
        return false;
    }
    bool recordRunSummary(const platform::Uuid&, std::string_view,
                          const JunkRemovalExecutionReport&) override {
        return false;
    }
    std::string pathHash(const FileURL&) const override { return {}; }
};

// A pause that ends early when cancellation is asked for; false then.
bool pauseUnlessCancelled(std::chrono::nanoseconds pause,
                          const std::function<bool()>& isCancelled) {
    // The deadline is on the steady clock, so a change of the wall time neither stretches nor cuts
    // the pause.
    const auto end = std::chrono::steady_clock::now() + pause;
    constexpr std::chrono::microseconds kStep{500};
    for (;;) {
        // Cancellation is asked before the deadline, so it wins when both are due, and a zero
        // pause still asks once. With an empty function the pause cannot be cut short.
        if (isCancelled && isCancelled())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return true;
        // Asks for one step at most and for no more than what is left: a pause of 1200
        // microseconds sleeps for about 500, 500 and then 200. The step roughly bounds how long a
        // cancellation goes unnoticed.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(end - now, kStep));
    }
}

// The work of one item, with what every path through it needs close at hand.
class ItemRemoval {
  public:
    // Keeps references to the item, the run ID, the environment and the sink, so it must not
    // outlive them; executeItem builds it as a temporary and runs it at once.
    ItemRemoval(const JunkRemovalPlanItem& item, const platform::Uuid& runID,
                std::string_view origin, RemovalMode mode, RunningAppStance stance,
                const JunkRemovalExecutorEnvironment& environment, JunkRemovalAuditSink& sink)
        : item_(item),
          runID_(runID),
          origin_(origin),
          mode_(mode),
          stance_(stance),
          environment_(environment),
          sink_(sink),
          target_(item.resolvedURL),
          path_(item.url.path()),
          permanentLike_(isPermanentLike(mode)),
          // A move to the Trash can be undone, but only for the file that was checked:
          // whatever else lay at the path by then would be taken from its owner.
          checksIdentity_(permanentLike_ || mode == RemovalMode::trash) {}

    std::optional<JunkRemovalExecutionItem> run(const std::function<bool()>& isCancelled,
                                                std::chrono::nanoseconds dryRunPause);

  private:
    // The common start of a result. Afterwards only the dry-run and removed paths set
    // estimatedRemovedBytes.
    JunkRemovalExecutionItem outcome(JunkRemovalOutcomeKind kind) const {
        JunkRemovalExecutionItem result;
        result.url = item_.url;
        result.displayName = item_.displayName;
        result.estimatedBytes = item_.estimatedBytes;
        result.kind = kind;
        return result;
    }

    JunkRemovalAuditEvent itemEvent(std::string_view kind) const {
        JunkRemovalAuditEvent event = makeAuditEventHeader(runID_, origin_, kind);
        event.pathHash = sink_.pathHash(item_.url);
        if (environment_.isDryRun())
            event.dryRun = true;
        return event;
    }

    // Ends the item before its attempt: one standard outcome event, except in a dry
    // run, which records only a running application's protection.
    JunkRemovalExecutionItem protect(JunkRemovalExecutionItem result, std::string errorClass) {
        // A dry-run identity mismatch returns its result without an event, while a running
        // application's protection is journaled with dryRun set to true.
        if (!environment_.isDryRun() ||
            result.kind == JunkRemovalOutcomeKind::runningAppProtected) {
            JunkRemovalAuditEvent event = itemEvent(kAuditKindOutcome);
            event.durabilityTier = std::string(rawValue(JunkRemovalAuditDurabilityTier::standard));
            event.outcomeKind = std::string(rawValue(result.kind));
            event.errorClass = std::move(errorClass);
            sink_.appendEvent(event, JunkRemovalAuditDurabilityTier::standard);
        }
        return result;
    }

    JunkRemovalExecutionItem protectRunningApp() {
        platform::emitTrace(TraceLine("junk.remove.runningAppProtected").add("path", path_));
        JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::runningAppProtected);
        result.message = runningAppMessage();
        return protect(std::move(result), "running_app.protected");
    }

    void recordOutcome(JunkRemovalOutcomeKind kind, const std::string& attemptID,
                       JunkRemovalAuditDurabilityTier tier, std::optional<std::string> errorClass) {
        JunkRemovalAuditEvent event = itemEvent(kAuditKindOutcome);
        // Ties the outcome to its attempt, so that the two events can be paired in the journal.
        event.parentEventID = attemptID;
        event.durabilityTier = std::string(rawValue(tier));
        event.outcomeKind = std::string(rawValue(kind));
        event.errorClass = std::move(errorClass);
        sink_.appendEvent(event, tier);
    }

    // `entriesBefore`: what the folder held before its removal was tried, when known.
    JunkRemovalExecutionItem removalFailed(const RemovalError& error, bool isDirectory,
                                           std::optional<std::int64_t> entriesBefore,
                                           const std::string& attemptID,
                                           JunkRemovalAuditDurabilityTier tier);

    const JunkRemovalPlanItem& item_;
    const platform::Uuid& runID_;
    std::string_view origin_;
    RemovalMode mode_;
    RunningAppStance stance_;
    const JunkRemovalExecutorEnvironment& environment_;
    JunkRemovalAuditSink& sink_;
    // The checks and the removal act on the resolved target; path_ belongs to the URL the plan was
    // asked for and serves the traces.
    const FileURL& target_;
    const std::string& path_;
    const bool permanentLike_;
    const bool checksIdentity_;
};

std::optional<JunkRemovalExecutionItem> ItemRemoval::run(const std::function<bool()>& isCancelled,
                                                         std::chrono::nanoseconds dryRunPause) {
    const JunkRemovalExecutorEnvironment& env = environment_;

    // A dry run goes through every read-only check below, so it reports what a live
    // run would skip; only the removal itself is left out.
    if (!DeletionSafetyGuard::isWithinSafeBoundary(target_)) {
        platform::emitTrace(TraceLine("junk.remove.toctou_blocked")
                                .add("path", path_)
                                .add("resolved", target_.path()));
        JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::failed);
        result.message = recheckMessage();
        return result;
    }
    if (!env.fileExists(target_)) {
        platform::emitTrace(TraceLine("junk.remove.alreadyGone").add("path", path_));
        return outcome(JunkRemovalOutcomeKind::alreadyGone);
    }

    // Later code relies on this return: the subtree check reads the classification of a
    // permanent-like item without testing it again. Moves to the Trash or the ShadowBin go on
    // without a classification.
    if (permanentLike_ && !item_.classification) {
        if (env.reportInvariantViolation) {
            env.reportInvariantViolation(
                "permanent removal of unclassified item \u2014 bypassed classification "
                "pipeline (doc 31): " +
                path_);
        }
        platform::emitTrace(TraceLine("junk.remove.classificationMissing").add("path", path_));
        JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::classificationMissing);
        result.message = classificationMessage();
        return protect(std::move(result), "classification.missing");
    }
    if (checksIdentity_ && item_.identity) {
        const std::optional<RemovalFileIdentity> current = env.captureIdentity(target_);
        // fileExists found the target a moment ago, so having no identity now is taken as the item
        // vanishing between the two calls. The trace's reason sets this case apart from the
        // earlier one.
        if (!current) {
            platform::emitTrace(TraceLine("junk.remove.alreadyGone")
                                    .add("path", path_)
                                    .add("reason", "identity_recapture_nil"));
            return outcome(JunkRemovalOutcomeKind::alreadyGone);
        }
        // Device, inode and type must all agree. With inode 4021 planned and 4022 found, the path
        // names another object, and the item ends here before an attempt is journaled.
        if (*current != *item_.identity) {
            platform::emitTrace(TraceLine("junk.remove.identityMismatch")
                                    .add("path", path_)
                                    .add("baseline", identityText(*item_.identity))
                                    .add("current", identityText(*current)));
            JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::identityMismatch);
            result.message = identityMessage();
            return protect(std::move(result), "identity.mismatch");
        }
    }

    const bool isDirectory = env.isDirectory(target_);

    if (isDirectory && permanentLike_) {
        // Permanent removal takes a folder's contents with it and leaves nothing to restore, so
        // the descendants are checked as well; the two moving modes skip this walk.
        const JunkRemovalSubtreeVerdict verdict = env.subtreeSensitivity(target_);
        // Has a value here, because a permanent-like item without a classification has already
        // returned above.
        const RemovalContentClass contentClass = item_.classification->contentClass;
        // A hit outranks an unfinished walk: when both flags are set, the item is refused whatever
        // its content class, and the trigger is reported.
        if (verdict.sensitive) {
            platform::emitTrace(TraceLine("junk.remove.subtreeProtected")
                                    .add("path", path_)
                                    .add("reason", verdict.triggerReason.value_or("n/a")));
            JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::subtreeProtected);
            result.message = subtreeMessage();
            result.triggerReason = verdict.triggerReason;
            result.triggerSubpath = verdict.triggerRelativeSubpath;
            result.isDirectory = true;
            return protect(std::move(result), verdict.triggerReason
                                                  ? "subtree.protected." + *verdict.triggerReason
                                                  : "subtree.protected");
        }
        if (verdict.truncated) {
            // With the walk cut short, the content class has to speak for the part not seen. User
            // data, data derived from it and unknown content are refused; other classes go on with
            // a trace.
            const bool untrusted = contentClass == RemovalContentClass::userDataDerived ||
                                   contentClass == RemovalContentClass::userData ||
                                   contentClass == RemovalContentClass::unknown;
            if (untrusted) {
                platform::emitTrace(TraceLine("junk.remove.subtreeProtected")
                                        .add("path", path_)
                                        .add("reason", "truncated-untrusted")
                                        .add("class", rawValue(contentClass)));
                JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::subtreeProtected);
                result.message = truncatedMessage();
                result.triggerReason = "truncated-untrusted";
                result.isDirectory = true;
                return protect(std::move(result), "subtree.protected.truncated-untrusted");
            }
            platform::emitTrace(TraceLine("junk.remove.subtree.guard.truncated.allowed")
                                    .add("path", path_)
                                    .add("class", rawValue(contentClass)));
        }
    }

    // Applies to the permanent-like modes only, so under the same stance a move to the Trash is
    // not held back. The application lookup stands last and is made only when the other two
    // conditions hold.
    if (stance_ == RunningAppStance::skipRunningThirdPartyApps && permanentLike_ &&
        env.owningAppIsRunning(target_)) {
        return protectRunningApp();
    }

    // Returns before the write-ahead event, so a dry run journals no attempt. A cancelled pause
    // gives no outcome, and the item is then absent from the report's outcomes.
    if (env.isDryRun()) {
        if (!pauseUnlessCancelled(dryRunPause, isCancelled))
            return std::nullopt;
        JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::dryRun);
        result.estimatedRemovedBytes = item_.estimatedBytes;
        return result;
    }

    // The attempt is in the journal before the disk is touched, whatever the tier, so
    // an interruption from here on shows as an attempt without an outcome.
    const JunkRemovalAuditDurabilityTier tier =
        JunkRemovalExecutor::durabilityTier(item_.estimatedBytes, isDirectory);
    JunkRemovalAuditEvent attempt = itemEvent(kAuditKindAttempting);
    attempt.durabilityTier = std::string(rawValue(tier));
    attempt.category = item_.category;
    attempt.estimatedBytes = item_.estimatedBytes;
    // Without a recorded attempt nothing may be removed. The item fails alone and the run goes on;
    // protect() still offers the journal an outcome event, which names no parent because the
    // attempt was refused.
    if (!sink_.appendWriteAheadEvent(attempt, tier)) {
        platform::emitTrace(TraceLine("junk.remove.auditUnavailable").add("path", path_));
        JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::failed);
        result.message = auditWriteFailedMessage();
        result.isDirectory = isDirectory;
        return protect(std::move(result), "audit.write_failed");
    }

    // A folder that stops part-way may have lost nothing at all; counting what it holds
    // first tells the two apart.
    const std::optional<std::int64_t> entriesBefore =
        isDirectory && permanentLike_ && env.entryCount ? env.entryCount(target_) : std::nullopt;
    try {
        // The planned identity goes along, so that a replacement after the check above can still
        // come back as a changed target. The ShadowBin mode passes none, as it made no comparison
        // above either.
        env.performRemoval(target_, mode_,
                           checksIdentity_ ? item_.identity : std::optional<RemovalFileIdentity>());
    } catch (const RemovalError& error) {
        return removalFailed(error, isDirectory, entriesBefore, attempt.eventID, tier);
    } catch (const std::exception& error) {
        // An exception of another type carries no errno here, so EIO stands for it. fromErrno has
        // no file-manager code for EIO, so the error keeps the POSIX domain and is not taken for a
        // missing file or a changed target.
        return removalFailed(RemovalError::fromErrno(EIO, error.what()), isDirectory, entriesBefore,
                             attempt.eventID, tier);
    }
    // Runs between the change on disk and its outcome event, and only when performRemoval did not
    // throw.
    if (env.afterMutationHook)
        env.afterMutationHook();
    recordOutcome(JunkRemovalOutcomeKind::removed, attempt.eventID, tier, std::nullopt);
    platform::emitTrace(
        TraceLine("junk.remove.success").add("path", path_).add("estimated", item_.estimatedBytes));
    JunkRemovalExecutionItem result = outcome(JunkRemovalOutcomeKind::removed);
    result.estimatedRemovedBytes = item_.estimatedBytes;
    return result;
}

JunkRemovalExecutionItem ItemRemoval::removalFailed(const RemovalError& error, bool isDirectory,
                                                    std::optional<std::int64_t> entriesBefore,
                                                    const std::string& attemptID,
                                                    JunkRemovalAuditDurabilityTier tier) {
    const std::string description = error.description();
    JunkRemovalExecutionItem result;
    // The journal gets this class for whichever kind follows, even a removal that completed with
    // an error; only a changed target replaces it.
    std::optional<std::string> errorClass = errorDomainCode(error);
    // Must be asked first: a changed target carries ESTALE, which is not a missing-file code, and
    // would otherwise fall through to the branches for failures.
    if (error.isTargetChanged()) {
        // Replaced between the last check and the removal: nothing was removed.
        result = outcome(JunkRemovalOutcomeKind::identityMismatch);
        result.message = identityMessage();
        errorClass = "identity.mismatch";
    } else if (isFileNotFoundError(error)) {
        result = outcome(JunkRemovalOutcomeKind::alreadyGone);
    } else if (!isDirectory || mode_ == RemovalMode::trash || mode_ == RemovalMode::shadowBin) {
        // A single file, or a move in either mode, is reported without looking for a partial
        // result; entries were counted only for permanent-like removals of folders.
        result = outcome(JunkRemovalOutcomeKind::failed);
        result.message = description;
        result.isDirectory = isDirectory;
        result.errorCode = errorDomainCode(error);
    } else if (environment_.fileExists(target_)) {
        const std::optional<std::int64_t> entriesAfter = entriesBefore && environment_.entryCount
                                                             ? environment_.entryCount(target_)
                                                             : std::nullopt;
        // With 40 entries before, 40 or more afterwards means failed, and 25 means partially
        // removed. If either count is missing, the outcome is partially removed too.
        if (entriesAfter && *entriesAfter >= *entriesBefore) {
            // Everything is still there: the removal failed, it did not half succeed.
            result = outcome(JunkRemovalOutcomeKind::failed);
            result.message = nothingRemovedMessage(description);
        } else {
            result = outcome(JunkRemovalOutcomeKind::partiallyRemoved);
            result.message = partialMessage(description);
        }
        result.isDirectory = true;
        result.errorCode = errorDomainCode(error);
    } else {
        // The folder is gone despite the error, so the item's whole estimate counts as removed and
        // the message passes the error on.
        result = outcome(JunkRemovalOutcomeKind::removed);
        result.estimatedRemovedBytes = item_.estimatedBytes;
        result.message = afterErrorMessage(description);
    }
    recordOutcome(result.kind, attemptID, tier, errorClass);
    platform::emitTrace(TraceLine("junk.remove." + std::string(rawValue(result.kind)))
                            .add("path", path_)
                            .add("error", description));
    return result;
}

}  // namespace

JunkRemovalAuditDurabilityTier JunkRemovalExecutor::durabilityTier(std::int64_t estimatedBytes,
                                                                   bool isDirectory) {
    // Size is looked at before kind, so a large single file is critical too. The limit itself
    // already belongs to the critical tier; below it a folder is standard and a file is batched.
    if (estimatedBytes >= kCriticalTierBytes)
        return JunkRemovalAuditDurabilityTier::critical;
    return isDirectory ? JunkRemovalAuditDurabilityTier::standard
                       : JunkRemovalAuditDurabilityTier::batched;
}

std::optional<JunkRemovalExecutionItem> JunkRemovalExecutor::executeItem(
    std::size_t position, const JunkRemovalPlanItem& item, const platform::Uuid& runID,
    std::string_view origin, RemovalMode mode, RunningAppStance stance,
    const JunkRemovalExecutorEnvironment& environment, JunkRemovalAuditSink& sink,
    const Progress& progress, const std::function<bool()>& isCancelled,
    std::chrono::nanoseconds dryRunPause) {
    // Told before the checks, so an item that ends up skipped is announced too. The call comes
    // from a worker's thread without the run's lock, so several can arrive at the same time.
    if (progress)
        progress(position, item);
    return ItemRemoval(item, runID, origin, mode, stance, environment, sink)
        .run(isCancelled, dryRunPause);
}

FileURL JunkRemovalExecutor::capacityMeasurementURL(const JunkRemovalPlan& plan) {
    // With nothing planned, the home directory gives the measurement a place. Otherwise the first
    // item's parent is used, because the item itself may be gone by the second reading: for
    // "/a/b/c" that is "/a/b".
    if (plan.plannedItems.empty())
        return FileURL(platform::homeDirectory(), true);
    return FileURL(platform::standardizePath(plan.plannedItems.front().url.path()))
        .deletingLastPathComponent();
}

JunkRemovalCapacityMeasurement::Scope JunkRemovalExecutor::capacityScope(
    const JunkRemovalPlan& plan, const JunkRemovalExecutorEnvironment& environment) {
    if (plan.plannedItems.empty())
        return JunkRemovalCapacityMeasurement::Scope::none;
    // A set, so items on one volume add a single entry. A folder whose root is not known adds
    // none, and a second distinct root settles the answer early.
    std::set<std::string> roots;
    for (const JunkRemovalPlanItem& item : plan.plannedItems) {
        const FileURL folder =
            FileURL(platform::standardizePath(item.url.path())).deletingLastPathComponent();
        if (const auto root =
                environment.volumeRoot ? environment.volumeRoot(folder) : std::nullopt)
            roots.insert(*root);
        if (roots.size() >= 2)
            return JunkRemovalCapacityMeasurement::Scope::crossVolume;
    }
    return JunkRemovalCapacityMeasurement::Scope::singleVolume;
}

// Returns only after its threads have been joined, which is what lets them use the plan, the
// token, the sink and the environment by reference.
JunkRemovalExecutionReport JunkRemovalExecutor::run(
    const JunkRemovalPlan& plan, std::string_view origin, RemovalMode mode, RunningAppStance stance,
    int maxInFlight, const std::shared_ptr<ScanCancellationToken>& token,
    const JunkRemovalExecutorEnvironment& environment, const Progress& progress,
    std::chrono::nanoseconds dryRunPause) {
    JunkRemovalExecutionReport report;
    report.runID = platform::Uuid::random();
    report.origin = std::string(origin);
    report.mode = mode;
    report.plan = plan;
    report.startedAt = platform::wallNow();

    RefusingAuditSink refusing;
    JunkRemovalAuditSink& sink = environment.auditSink ? *environment.auditSink : refusing;
    report.dryRun = environment.isDryRun();
    if (!sink.recordRunStart(report.runID, origin,
                             static_cast<std::int64_t>(plan.plannedItems.size()),
                             plan.plannedBytes(), report.dryRun)) {
        // Each item's own attempt still has to be recorded before it is removed.
        platform::emitTrace(
            TraceLine("junk.audit.runStart.unrecorded").add("runID", report.runID.string()));
    }

    const FileURL measurementURL = capacityMeasurementURL(plan);
    const JunkRemovalCapacityMeasurement::Scope scope = capacityScope(plan, environment);
    // Read once before and once after a live run, both times for the same folder, so that the two
    // figures can be compared. Without a provider there is no reading.
    const auto capacity = [&]() -> std::optional<std::int64_t> {
        return environment.capacityProvider ? environment.capacityProvider(measurementURL)
                                            : std::nullopt;
    };
    // A dry run frees nothing: whatever the free space does meanwhile is someone else's.
    const std::optional<std::int64_t> before = report.dryRun ? std::nullopt : capacity();

    const std::function<bool()> isCancelled = [&token] { return token && token->isCancelled(); };
    const std::size_t count = plan.plannedItems.size();
    // Zero or a negative limit becomes 1 before the cast, which would turn a negative number into
    // a huge one.
    const std::size_t window = static_cast<std::size_t>(std::max(1, maxInFlight));

    // Guards the cursor, both flags and the collected outcomes, and keeps the reserve question and
    // its marker in one step. The removals themselves run outside it.
    std::mutex mutex;
    std::size_t next = 0;
    bool completed = true;
    bool journalFull = false;
    std::vector<std::pair<std::size_t, JunkRemovalExecutionItem>> collected;
    // Each worker starts the next item in plan order while the run is not cancelled,
    // so no more than the window's number are ever in flight. Once the disk is full the
    // journal's reserve is for the closing records of what already started: nothing new
    // starts, and the marker says so before those records.
    const auto worker = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                // The flag makes the other workers leave here, so the closing marker is written
                // once.
                if (next >= count || journalFull)
                    return;
                if (isCancelled()) {
                    completed = false;
                    return;
                }
                if (!report.dryRun && sink.needsReserve()) {
                    journalFull = true;
                    JunkRemovalAuditEvent marker =
                        makeAuditEventHeader(report.runID, origin, kAuditKindRunClosing);
                    marker.durabilityTier =
                        std::string(rawValue(JunkRemovalAuditDurabilityTier::standard));
                    marker.errorClass = std::string(kAuditErrorClassJournalFull);
                    sink.appendEvent(marker, JunkRemovalAuditDurabilityTier::standard);
                    platform::emitTrace(TraceLine("junk.audit.journalFull")
                                            .add("runID", report.runID.string())
                                            .add("notStarted", count - next));
                    return;
                }
                index = next++;
            }
            std::optional<JunkRemovalExecutionItem> outcome =
                executeItem(index, plan.plannedItems[index], report.runID, origin, mode, stance,
                            environment, sink, progress, isCancelled, dryRunPause);
            if (outcome) {
                const std::lock_guard lock(mutex);
                collected.emplace_back(index, std::move(*outcome));
            }
        }
    };
    // A run cancelled before it starts makes no thread and announces no item. An empty plan takes
    // the other branch, where the worker finds nothing to do and returns.
    if (count > 0 && isCancelled()) {
        completed = false;
    } else {
        std::vector<std::thread> workers;
        const std::size_t threads = std::min(window, count);
        workers.reserve(threads);
        try {
            // One fewer than the window, because this thread works too: for 3 it starts 2. The
            // form i + 1 < threads matters when an empty plan makes threads 0, since threads - 1
            // would wrap around to a huge unsigned number.
            for (std::size_t i = 0; i + 1 < threads; ++i)
                workers.emplace_back(worker);
        } catch (const std::system_error&) {
            // Fewer threads than asked for only narrow the run.
        }
        // Also carries the run to its end when no other thread could be made.
        worker();
        for (std::thread& thread : workers)
            thread.join();
    }

    if (journalFull) {
        report.terminationReason = JunkRemovalTerminationReason::journalFull;
    } else {
        // The token is asked again, because a cancellation that comes after the last item was
        // handed out leaves the completed flag true.
        report.terminationReason = completed && !isCancelled()
                                       ? JunkRemovalTerminationReason::completed
                                       : JunkRemovalTerminationReason::cancelled;
    }
    // Outcomes were collected as the items finished, which can differ from plan order once several
    // are in flight.
    sortExecutionItemsByPlanIndex(collected);
    for (auto& [index, outcome] : collected)
        report.itemOutcomes.push_back(std::move(outcome));
    report.measurement = report.dryRun
                             ? JunkRemovalCapacityMeasurement::notMeasuredInDryRun(scope)
                             : JunkRemovalCapacityMeasurement::make(scope, before, capacity());
    // Set before the summary is written, since the sink is handed this report: the reason, the
    // outcomes, the measurement and the end time must be filled in by then.
    report.finishedAt = platform::wallNow();
    // The summary takes with it every event a full disk held back, and counts what was
    // never started; when even that cannot be written, the result says the journal is
    // incomplete.
    report.journalComplete = sink.recordRunSummary(report.runID, origin, report);
    if (!report.journalComplete) {
        platform::emitTrace(
            TraceLine("junk.audit.runSummary.unrecorded").add("runID", report.runID.string()));
    }
    return report;
}

}  // namespace brivane
