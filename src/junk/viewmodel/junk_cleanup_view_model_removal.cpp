// The junk-file and simulator-runtime removals of the junk view model.
#include <algorithm>
#include <map>
#include <set>

#include "junk/removal/junk_removal_executor.h"
#include "junk/removal/junk_removal_planner.h"
#include "junk/viewmodel/junk_cleanup_view_model.h"
#include "junk/viewmodel/junk_node_queries.h"
#include "platform/text/localization.h"
#include "shared/async_task.h"
#include "shared/running_app_gate.h"

namespace brivane {

namespace {

// Removes chosen junk files and simulator runtimes off the main thread and publishes running and
// finished states for the screens. A junk request first looks up apps that own the paths, may ask
// the user through the gate, then plans, executes and turns the execution report into rows the
// user can read. Background lambdas hold the view model weakly and touch it only after hopping
// back to main. Each kind of removal has one run slot, which refuses a second start, and callbacks
// carry the run's id so that late ones from an earlier run are dropped.
const Animation kRemovalStartSpring = Animation::springWith(0.55, 0.86);
// Only the start and the finish of a junk-file removal are animated; progress steps and resets are
// published without a spring.
const Animation kRemovalFinishSpring = Animation::springWith(0.6, 0.8);

// A message that is present but empty counts as missing, so a row never shows a blank reason.
std::string messageOr(const std::optional<std::string>& message, std::string_view key,
                      std::string_view fallback) {
    return message && !message->empty() ? *message : platform::L(key, fallback);
}

// A dry run counts as success, so its report lists what would go. A partial removal does not
// count, which lets one such part stop its whole target from being reported as removed.
bool isSuccess(JunkRemovalOutcomeKind kind) {
    return kind == JunkRemovalOutcomeKind::removed || kind == JunkRemovalOutcomeKind::alreadyGone ||
           kind == JunkRemovalOutcomeKind::dryRun;
}

// The added slash keeps siblings apart: "/a/log/x" is below "/a/log", but "/a/logs" is not. The
// comparison is purely textual, so callers standardize both paths first.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// The targets the plan removed as parts of themselves (a log folder as its counted
// files) whose every part went: each reads as the one item the user chose, so it leaves
// the tree like any removed item. One that still holds a finding left unticked, or any
// part of which stayed, is told part by part.
std::map<std::size_t, std::int64_t> targetsRemovedAsParts(
    const JunkRemovalExecutionReport& execution, const std::vector<JunkFileRemovalTarget>& targets,
    const std::vector<platform::FileURL>& kept, std::set<std::size_t>& removedSome) {
    // Keyed by the planned item's unstandardized path, because outcomes are matched back by that
    // same string further down.
    std::map<std::string, std::size_t> sourceOf;
    std::map<std::size_t, std::size_t> partCount;
    for (const auto& item : execution.plan.plannedItems) {
        // The source index is the target's position in the request, set when the candidates were
        // built. A negative value would become huge in this cast and fail the bounds check below.
        const auto index = static_cast<std::size_t>(item.sourceIndex);
        // An item whose path equals its target's path is the target itself, not a part of it. It
        // is left out here and gets its own row from its outcome.
        if (index >= targets.size() || platform::standardizePath(item.url.path()) ==
                                           platform::standardizePath(targets[index].path))
            continue;
        sourceOf.emplace(item.url.path(), index);
        ++partCount[index];
    }
    // A target enters this map only with its first successful part, so one whose parts all failed
    // never appears. The bytes add up per target: parts of 10, 20 and 30 give 60.
    std::map<std::size_t, std::int64_t> whole;
    std::map<std::size_t, std::size_t> gone;
    std::set<std::size_t> broken;
    for (const auto& outcome : execution.itemOutcomes) {
        const auto found = sourceOf.find(outcome.url.path());
        if (found == sourceOf.end())
            continue;
        if (isSuccess(outcome.kind)) {
            ++gone[found->second];
            whole[found->second] += outcome.estimatedRemovedBytes;
            // Dry-run parts count here too. The set may keep indexes of targets dropped below,
            // which does no harm because the caller looks up only the targets returned.
            if (outcome.kind != JunkRemovalOutcomeKind::alreadyGone)
                removedSome.insert(found->second);
        } else {
            broken.insert(found->second);
        }
    }
    // Erasing returns the next iterator, so the loop advances by itself only when the entry stays.
    for (auto it = whole.begin(); it != whole.end();) {
        const std::string target = platform::standardizePath(targets[it->first].path);
        // The tree must not lose a folder that still holds an unticked finding, so one kept path
        // at or below the target is enough to report it part by part.
        const bool holdsKept = std::any_of(kept.begin(), kept.end(), [&](const auto& url) {
            return isAtOrBelow(platform::standardizePath(url.path()), target);
        });
        const bool skippedInside =
            std::any_of(execution.plan.skippedItems.begin(), execution.plan.skippedItems.end(),
                        [&](const auto& skip) {
                            return isAtOrBelow(platform::standardizePath(skip.url.path()), target);
                        });
        // The count comparison catches parts that have no outcome at all, such as ones not reached
        // before a stop. With 5 planned parts and 4 successes nothing is marked broken, yet 4
        // differs from 5 and the target is dropped.
        if (holdsKept || skippedInside || broken.count(it->first) != 0 ||
            gone[it->first] != partCount[it->first])
            it = whole.erase(it);
        else
            ++it;
    }
    return whole;
}

// Builds the rows in a fixed order: whole targets first, then single successes, failures and
// protections. The target list must be the one the candidates were built from, since the plan's
// source indexes point into it.
JunkFileRemovalReport userReport(const JunkRemovalExecutionReport& execution,
                                 JunkCleanupManagerCategory category,
                                 const std::vector<JunkFileRemovalTarget>& targets,
                                 const std::vector<platform::FileURL>& kept) {
    JunkFileRemovalReport report;
    report.id = platform::Uuid::random();
    report.category = category;
    // The targets of which this run removed at least one part; the others were gone.
    std::set<std::size_t> removedSome;
    const std::map<std::size_t, std::int64_t> removedAsParts =
        targetsRemovedAsParts(execution, targets, kept, removedSome);
    // Hides the outcomes of parts whose target already has a row. Without it, a log folder removed
    // as 40 files would show 41 successes and count its bytes twice.
    const auto partOfRemovedTarget = [&](const platform::FileURL& url) {
        const std::string path = platform::standardizePath(url.path());
        return std::any_of(removedAsParts.begin(), removedAsParts.end(), [&](const auto& entry) {
            return isAtOrBelow(path, platform::standardizePath(targets[entry.first].path));
        });
    };
    // The row carries the target's own path, not the paths of its parts, and that is what later
    // takes the whole folder out of the result tree. It reads as already gone only if no part was
    // removed by this run.
    for (const auto& [index, bytes] : removedAsParts) {
        report.successes.push_back({platform::Uuid::random(), targets[index].displayName,
                                    targets[index].path, bytes, std::nullopt,
                                    removedSome.count(index) == 0});
    }
    for (const auto& outcome : execution.itemOutcomes) {
        if (isSuccess(outcome.kind) && !partOfRemovedTarget(outcome.url)) {
            report.successes.push_back({platform::Uuid::random(), outcome.displayName,
                                        outcome.url.path(), outcome.estimatedRemovedBytes,
                                        std::nullopt,
                                        outcome.kind == JunkRemovalOutcomeKind::alreadyGone});
        }
    }
    // A folder refused because it covers a rejected descendant was never executed, so it has no
    // outcome and its row must come from the plan. The planner's detail serves as the message.
    for (const auto& skipped : execution.plan.skippedItems) {
        if (skipped.reason == JunkRemovalSkipReason::coversRejectedDescendant) {
            report.failures.push_back({platform::Uuid::random(), skipped.displayName,
                                       skipped.url.path(), skipped.detail});
        }
    }
    // A folder that was only partly deleted is listed as a failure, and its path therefore stays
    // out of the successes used to prune the tree.
    for (const auto& outcome : execution.itemOutcomes) {
        if (outcome.kind == JunkRemovalOutcomeKind::partiallyRemoved) {
            report.failures.push_back(
                {platform::Uuid::random(), outcome.displayName, outcome.url.path(),
                 messageOr(outcome.message, "junk.removal.execution.partial_directory_failure",
                           "Directory removal stopped after a partial delete.")});
        }
    }
    for (const auto& outcome : execution.userVisibleFailures()) {
        report.failures.push_back(
            {platform::Uuid::random(), outcome.displayName, outcome.url.path(),
             messageOr(outcome.message, "junk.removal.execution.generic_failure",
                       "Deletion failed")});
    }
    for (const auto& outcome : execution.protectedItems()) {
        report.protections.push_back(
            {platform::Uuid::random(), outcome.displayName, outcome.url.path(),
             messageOr(outcome.message, "junk.removal.protection.generic",
                       "Protected \u2014 Brivane skipped this item for safety.")});
    }
    // Plan-time rejections join the items protected during execution. Skips for reasons other than
    // this one and the covering case above get no row of their own.
    for (const auto& skipped : execution.plan.skippedItems) {
        if (skipped.reason == JunkRemovalSkipReason::safetyRejected) {
            report.protections.push_back({platform::Uuid::random(), skipped.displayName,
                                          skipped.url.path(), skipped.detail});
        }
    }
    // A log folder none of whose logs is old enough any more is planned as nothing; it
    // stays, and says why.
    std::set<std::size_t> planned;
    for (const auto& item : execution.plan.plannedItems)
        planned.insert(static_cast<std::size_t>(item.sourceIndex));
    // Looks for log targets that left no trace in the plan: no planned item bears their index and
    // no skip lies at or below their path.
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const auto& target = targets[index];
        if (planned.count(index) != 0 || !target.classification ||
            target.classification->reason != RemovalReason::logs)
            continue;
        const std::string path = platform::standardizePath(target.path);
        // A skip at or below the folder means something other than age may have kept it, so the
        // message about recent logs is held back.
        const bool skipped =
            std::any_of(execution.plan.skippedItems.begin(), execution.plan.skippedItems.end(),
                        [&](const auto& skip) {
                            return isAtOrBelow(platform::standardizePath(skip.url.path()), path);
                        });
        if (!skipped) {
            report.protections.push_back(
                {platform::Uuid::random(), target.displayName, target.path,
                 platform::L("junk.removal.protection.logs_too_recent",
                             "None of the logs in this folder is old enough to remove now, so "
                             "Brivane kept it.")});
        }
    }
    // The totals come from the execution itself, not from adding up the rows above, so folding
    // parts into targets does not change them.
    report.blockedCount = execution.plan.blockedCount();
    report.terminationReason = execution.terminationReason;
    report.estimatedRemovedBytes = execution.estimatedRemovedBytes();
    report.measuredFreedBytes = execution.measurement.measuredFreedBytes;
    report.measurementQuality = execution.measurement.quality;
    report.journalComplete = execution.journalComplete;
    report.notAttemptedCount = execution.notAttemptedCount();
    return report;
}

// The gate's continuation: starts the removal unless one runs already, and returns only
// once it has ended, so the gate reopens applications after the removal.
Async<void> removeThenWait(std::weak_ptr<JunkCleanupViewModel> weak,
                           std::vector<JunkFileRemovalTarget> targets,
                           JunkCleanupManagerCategory category, bool dryRun,
                           std::function<std::shared_ptr<OneShot<bool>>(
                               JunkCleanupViewModel&, std::vector<JunkFileRemovalTarget>,
                               JunkCleanupManagerCategory, RunningAppStance)>
                               start) {
    // Quitting applications takes time, so the model may be gone or another removal may have
    // started by now. Returning at once then lets the gate carry on without waiting for a removal
    // that is not its own.
    auto self = weak.lock();
    if (!self || self->isJunkFileRemovalBusy())
        co_return;
    // A dry run quits nothing, so every file is reported as removable.
    const RunningAppStance stance = dryRun ? RunningAppStance::qvxParityDeleteAnyway
                                           : RunningAppStance::skipRunningThirdPartyApps;
    std::shared_ptr<OneShot<bool>> finished = start(*self, std::move(targets), category, stance);
    // Drops the strong reference before suspending; otherwise the coroutine would keep the view
    // model alive for the whole removal. The one-shot is held separately and stays valid without
    // the model.
    self.reset();
    if (finished)
        (void)co_await awaitOneShot(finished);
}

}  // namespace

// Entry point for a removal request. The decision callback runs only when the user is actually
// asked; with no owners found, or with no gate, the removal starts without it.
void JunkCleanupViewModel::requestJunkRemoval(std::vector<JunkFileRemovalTarget> targets,
                                              JunkCleanupManagerCategory category,
                                              RemovalDecided decided) {
    // The paths are copied out before the targets are moved into the lambda, because the lookup
    // needs only the paths.
    std::vector<std::string> paths;
    paths.reserve(targets.size());
    for (const auto& target : targets)
        paths.push_back(target.path);
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    // The scheduler and the lookup are copied so the background work can use them without reaching
    // into the view model.
    auto scheduler = scheduler_;
    auto lookup = services_.runningAppOwners;
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, lookup, paths = std::move(paths), targets = std::move(targets), category,
         decided = std::move(decided)]() mutable {
            // With no lookup service the list is empty, which takes the same route as finding no
            // running owner.
            std::vector<RunningAppOwner> owners =
                lookup ? lookup(paths) : std::vector<RunningAppOwner>{};
            scheduler->postMain([weak, owners = std::move(owners), targets = std::move(targets),
                                 category, decided = std::move(decided)]() mutable {
                auto self = weak.lock();
                if (!self)
                    return;
                // With no owner to spare, the removal needs no prompt and no stance that skips
                // running applications.
                if (owners.empty()) {
                    self->removeJunkFiles(std::move(targets), category,
                                          RunningAppStance::qvxParityDeleteAnyway);
                    return;
                }
                self->presentOwnerPrompt(std::move(owners), std::move(targets), category,
                                         std::move(decided));
            });
        });
}

// Turns the user's answer into a stance or a quit. Skip removes what it can while leaving files of
// running applications, cancel removes nothing, and quit-and-clean hands the removal to the gate
// as a continuation.
void JunkCleanupViewModel::presentOwnerPrompt(std::vector<RunningAppOwner> owners,
                                              std::vector<JunkFileRemovalTarget> targets,
                                              JunkCleanupManagerCategory category,
                                              RemovalDecided decided) {
    // With nobody to ask, the cautious choice is taken: files of running third-party applications
    // are skipped.
    if (!services_.gate) {
        removeJunkFiles(std::move(targets), category, RunningAppStance::skipRunningThirdPartyApps);
        return;
    }
    auto self = shared_from_this();
    auto gate = services_.gate;
    // The strong capture keeps the view model alive while the prompt is open, so every answer
    // finds it.
    gate->ask(owners, [self, gate, owners, targets, category,
                       decided = std::move(decided)](RunningAppDecision decision) {
        if (decided)
            decided(decision.kind);
        switch (decision.kind) {
            case RunningAppDecision::Case::skip:
                self->removeJunkFiles(targets, category,
                                      RunningAppStance::skipRunningThirdPartyApps);
                return;
            case RunningAppDecision::Case::cancel:
                // Another removal may own the full screen; leave it to that one.
                if (!self->fileRemovalRun_)
                    self->publish(self->junkExecutionFullScreen_, false);
                return;
            case RunningAppDecision::Case::quitAndClean: {
                // Shows the running state while the applications are still quitting, since the
                // removal publishes its own only once it starts. A run already in progress owns
                // that state and is left undisturbed.
                if (self->junkExecutionFullScreen_ && !self->fileRemovalRun_) {
                    self->publish(
                        self->junkFileRemovalState_,
                        JunkFileRemovalState::running(
                            category, static_cast<int>(targets.size()), 0,
                            targets.empty() ? std::string() : targets.front().displayName),
                        kRemovalStartSpring);
                }
                // From here the model is held weakly again, so a long quit does not prolong its
                // life. The dry-run check is copied out for the same reason and evaluated only
                // when the continuation runs.
                std::weak_ptr<JunkCleanupViewModel> weak = self;
                auto isDryRun = self->services_.isDryRun;
                gate->quitAllThenContinue(
                    owners, decision.relaunch, [weak, targets, category, isDryRun]() {
                        const bool dryRun = isDryRun && isDryRun();
                        return removeThenWait(
                            weak, targets, category, dryRun,
                            [](JunkCleanupViewModel& model, std::vector<JunkFileRemovalTarget> t,
                               JunkCleanupManagerCategory c, RunningAppStance stance) {
                                // The run slot is read straight after the call, on the same
                                // thread, so it holds the run just started. It is empty if the
                                // removal was refused, and the null result then tells the
                                // coroutine not to wait.
                                model.removeJunkFiles(std::move(t), c, stance);
                                return model.fileRemovalRun_ ? model.fileRemovalRun_->finished
                                                             : nullptr;
                            });
                    });
                return;
            }
        }
    });
}

// Starts one removal: it takes the slot on the calling thread, then plans and executes in the
// background. An empty request or an occupied slot makes it a silent no-op, so callers that need
// to know must look at the slot.
void JunkCleanupViewModel::removeJunkFiles(std::vector<JunkFileRemovalTarget> targets,
                                           JunkCleanupManagerCategory category,
                                           RunningAppStance stance) {
    if (targets.empty() || fileRemovalRun_)
        return;
    publish(junkFileRemovalState_,
            JunkFileRemovalState::running(category, static_cast<int>(targets.size()), 0,
                                          targets.front().displayName),
            kRemovalStartSpring);
    if (services_.beginDiagnosticsSession)
        services_.beginDiagnosticsSession();

    const bool dryRun = services_.isDryRun && services_.isDryRun();
    FamilyRun run;
    // The counter is shared with the simulator removals, so no two runs of either kind have the
    // same id.
    run.id = ++nextRunID_;
    run.cancellation = ScanCancellationToken::make();
    run.finished = std::make_shared<OneShot<bool>>();
    // The slot gets a copy, but the finished one-shot is shared, so whoever reads it from the slot
    // waits on the same object the background work delivers to.
    fileRemovalRun_ = run;

    JunkRemovalExecutorEnvironment environment = services_.removalEnvironment;
    environment.executionMode = dryRun ? ExecutionMode::dryRun : ExecutionMode::live;
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    auto record = services_.recordDiagnostics;
    const std::string categoryTitle = title(category);
    // What the user left unticked stays, also inside a folder that goes.
    std::vector<platform::FileURL> kept = unselectedFindingURLs(result_.rootNodes);
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, record, environment = std::move(environment), run,
         targets = std::move(targets), kept = std::move(kept), category, categoryTitle, stance,
         dryRun] {
            std::vector<JunkRemovalCandidate> candidates;
            candidates.reserve(targets.size());
            for (std::size_t index = 0; index < targets.size(); ++index) {
                const auto& target = targets[index];
                JunkRemovalCandidate candidate;
                candidate.url = platform::FileURL(platform::standardizePath(target.path));
                candidate.displayName = target.displayName;
                // A negative size counts as zero, so it cannot lower the estimated total.
                candidate.estimatedBytes = std::max<std::int64_t>(target.size, 0);
                candidate.group = categoryTitle;
                candidate.category = categoryTitle;
                // The position in the request is the only link from planned items back to targets;
                // the report relies on it to fold parts together.
                candidate.sourceIndex = static_cast<std::int64_t>(index);
                candidate.classification = target.classification;
                candidates.push_back(std::move(candidate));
            }
            const JunkRemovalPlan plan =
                JunkRemovalPlanner::build(candidates, RemovalFileIdentity::capture, std::nullopt,
                                          listDirectoryChildren, kept);
            // The total counts planned items, not targets: one log folder planned as 40 files
            // changes it from 1 to 40. The floor of 1 keeps it above zero when nothing was
            // planned.
            const int total = std::max<int>(static_cast<int>(plan.plannedItems.size()), 1);
            const std::uint64_t id = run.id;
            const JunkRemovalExecutor::Progress progress =
                [weak, scheduler, id, total](std::size_t index, const JunkRemovalPlanItem& item) {
                    // Progress is reported from the executor's side, so the name is copied and the
                    // update is posted to main.
                    scheduler->postMain([weak, id, total, index, name = item.displayName] {
                        if (auto self = weak.lock())
                            self->fileRemovalProgress(id, total, static_cast<int>(index), name);
                    });
                };
            const JunkRemovalExecutionReport execution = JunkRemovalExecutor::run(
                plan, "junk." + categoryTitle, RemovalMode::permanent, stance,
                kRemovalItemsInFlight, run.cancellation, environment, progress);
            if (record)
                record(execution);
            JunkFileRemovalReport report = userReport(execution, category, targets, kept);
            scheduler->postMain([weak, id, report = std::move(report), dryRun, run]() mutable {
                if (auto self = weak.lock())
                    self->finishJunkRemoval(id, std::move(report), dryRun);
                // Delivered outside the check and after the finish, so a waiting gate continues
                // even when the view model is gone, and otherwise sees the slot already cleared.
                run.finished->deliver(true);
            });
        });
}

// Applies one progress step, unless the run has ended, been replaced or been abandoned.
void JunkCleanupViewModel::fileRemovalProgress(std::uint64_t run, int total, int index,
                                               const std::string& name) {
    if (!fileRemovalRun_ || fileRemovalRun_->id != run || fileRemovalRun_->abandoned)
        return;
    int completed = index;
    // Several items can be in flight, so steps may arrive out of order. If 5 is shown and 3
    // arrives, the count stays at 5 while the name still changes.
    if (junkFileRemovalState_.kind == JunkFileRemovalState::Case::running)
        completed = std::max(completed, junkFileRemovalState_.completed);
    publish(junkFileRemovalState_,
            JunkFileRemovalState::running(junkFileRemovalState_.category, total, completed, name));
}

void JunkCleanupViewModel::finishJunkRemoval(std::uint64_t run, JunkFileRemovalReport report,
                                             bool dryRun) {
    if (!fileRemovalRun_ || fileRemovalRun_->id != run)
        return;
    // Read before the reset, which destroys the run. An abandoned run still has to free the slot
    // so that a new removal can start, but its report is not published.
    const bool abandoned = fileRemovalRun_->abandoned;
    fileRemovalRun_.reset();
    if (abandoned)
        return;
    // A dry run deleted nothing, so the tree must stay as it is. Items that were already gone are
    // pruned along with the removed ones, as neither exists any more.
    if (!dryRun) {
        std::set<std::string> removed;
        for (const auto& success : report.successes)
            removed.insert(success.path);
        if (!removed.empty())
            publish(result_, result_.removingPaths(removed));
    }
    // The report is moved away here, so the tree has to be pruned from its successes before this.
    publish(junkFileRemovalState_, JunkFileRemovalState::finished(std::move(report)),
            kRemovalFinishSpring);
}

// Clears only the result; the full screen and the manager stay open, unlike when the result is
// closed.
void JunkCleanupViewModel::acknowledgeJunkRemovalResult() {
    publish(junkFileRemovalState_, JunkFileRemovalState::idle());
}

void JunkCleanupViewModel::closeJunkRemovalResult() {
    publish(junkFileRemovalState_, JunkFileRemovalState::idle());
    publish(junkExecutionFullScreen_, false);
    closeManager();
    // An idle module returns to the review page; any other state, such as a scan in progress, is
    // left as it is.
    if (state_.kind == JunkCleanupState::Case::idle)
        publish(state_, JunkCleanupState::review());
}

// ---- simulator runtimes ----

void JunkCleanupViewModel::removeSimulatorRuntimes(
    std::vector<SimulatorRuntimeRemovalTarget> targets) {
    // The slot is separate from the junk-file one, so a runtime removal and a file removal do not
    // block each other.
    if (targets.empty() || simulatorRun_)
        return;
    std::vector<std::string> identifiers;
    identifiers.reserve(targets.size());
    for (const auto& target : targets)
        identifiers.push_back(target.runtimeID);
    const bool dryRun = services_.isDryRun && services_.isDryRun();
    publish(simulatorRuntimeRemovalState_,
            SimulatorRuntimeRemovalUIState::running(static_cast<int>(targets.size()), 0,
                                                    targets.front().displayName));
    // Neither a cancellation token nor a finished one-shot is set up for this run; only its id and
    // abandoned flag are used.
    FamilyRun run;
    run.id = ++nextRunID_;
    simulatorRun_ = run;
    std::weak_ptr<JunkCleanupViewModel> weak = weak_from_this();
    auto scheduler = scheduler_;
    auto deleteRuntimes = services_.deleteRuntimes;
    const std::uint64_t id = run.id;
    scheduler_->postBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, deleteRuntimes, identifiers = std::move(identifiers), dryRun, id] {
            const SimulatorRemovalProgress progress =
                [weak, scheduler, id](int ordinal, int count, const std::string& name) {
                    scheduler->postMain([weak, id, ordinal, count, name] {
                        // The provider reports ordinal before count, while the receiving method
                        // takes the total first, so the two are swapped here.
                        if (auto self = weak.lock())
                            self->simulatorProgress(id, count, ordinal, name);
                    });
                };
            // With no delete service the empty report is still delivered, so the running state
            // ends and the slot is freed.
            SimulatorRuntimeRemovalReport report;
            if (deleteRuntimes)
                report = deleteRuntimes(identifiers, dryRun, progress);
            scheduler->postMain([weak, id, report = std::move(report)]() mutable {
                if (auto self = weak.lock())
                    self->finishSimulatorRemoval(id, std::move(report));
            });
        });
}

// Publishes the ordinal as it comes, without the guard against going backwards that the file
// removal has.
void JunkCleanupViewModel::simulatorProgress(std::uint64_t run, int total, int ordinal,
                                             const std::string& name) {
    if (!simulatorRun_ || simulatorRun_->id != run || simulatorRun_->abandoned)
        return;
    publish(simulatorRuntimeRemovalState_,
            SimulatorRuntimeRemovalUIState::running(total, ordinal, name));
}

void JunkCleanupViewModel::finishSimulatorRemoval(std::uint64_t run,
                                                  SimulatorRuntimeRemovalReport report) {
    if (!simulatorRun_ || simulatorRun_->id != run)
        return;
    // As with files, the flag is saved before the slot is cleared, and an abandoned run ends
    // without showing a result.
    const bool abandoned = simulatorRun_->abandoned;
    simulatorRun_.reset();
    if (!abandoned)
        publish(simulatorRuntimeRemovalState_,
                SimulatorRuntimeRemovalUIState::finished(std::move(report)));
}

// Resets only the published state and does not touch the run slot.
void JunkCleanupViewModel::closeSimulatorRuntimeResult() {
    publish(simulatorRuntimeRemovalState_, SimulatorRuntimeRemovalUIState::idle());
}

}  // namespace brivane
