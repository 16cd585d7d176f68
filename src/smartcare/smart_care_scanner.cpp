/*
 * Runs the modules one after another and moves one published state from idle through preparing,
 * scanning and reviewing to cleaning and done. scanLoop() does the scanning. A clean passes from
 * runSelectedActions() through the last-copy question and the running-app check to runCleaning()
 * and cleanLoop(). Questions to the user are published or handed to the gate, and a separate call
 * continues after the answer. Since the user can stop or reset during a wait, the loops compare
 * lifecycleGeneration_ with the number they started with before they go on.
 */
#include "smartcare/smart_care_scanner.h"

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "junk/removal/running_app_ownership.h"
#include "platform/text/text.h"
#include "scan/execution_mode.h"
#include "scan/permission_manager.h"
#include "smartcare/scan_result_selection.h"
#include "smartcare/smart_care_modules.h"

namespace brivane {
namespace {

constexpr StateAnimation kPreparingAnimation{StateAnimation::Kind::easeInOut, 0.45, 0};
constexpr StateAnimation kScanningAnimation{StateAnimation::Kind::spring, 0.5, 0.8};
constexpr StateAnimation kCleaningAnimation{StateAnimation::Kind::spring, 0.5, 0.82};
// Used when cleanLoop() reaches its end. enterDone(), which serves an empty scan and a cancelled
// clean, does not pass it.
constexpr StateAnimation kDoneAnimation{StateAnimation::Kind::spring, 0.55, 0.84};

// Rethrows the stored exception to learn its type. The pointer must not be null, as
// std::rethrow_exception requires an exception.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Uses an Error's own description, what() for other standard exceptions, and a fixed text for
// anything else, so that nothing thrown here escapes to the caller.
std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

// Shortens a path to its last two components: "/Users/me/Caches/a.db" becomes "Caches/a.db". A
// single component keeps its slash, so "/tmp" stays "/tmp", and "/" is returned as it is.
std::string shortDisplayPath(const std::string& path) {
    // Engines also report what they are doing ("Finding applications..."): only a path has
    // a folder to name.
    if (path.empty() || path.front() != '/') {
        return path;
    }
    const std::vector<std::string> parts = platform::splitNonEmpty(path, '/');
    if (parts.empty()) {
        return path;
    }
    const std::string parent = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    return parent.empty() ? "/" + parts.back() : parent + "/" + parts.back();
}

SmartCareScanner::Dependencies SmartCareScanner::Dependencies::live() {
    Dependencies deps;
    deps.gate = RunningAppGate::shared();
    deps.ownersForPaths = [](const std::vector<std::string>& paths) {
        return runningAppOwnersForPaths(paths);
    };
    deps.checkFullDiskAccess = [] { return PermissionManager::shared().checkFullDiskAccess(); };
    // The qualified name reaches the free function. Plain isDryRun would find the member of the
    // same name here.
    deps.isDryRun = [] { return brivane::isDryRun(); };
    deps.beginJunkDiagnosticsSession = [] { JunkDiagnosticsRecorder::shared().beginSession(); };
    return deps;
}

// The scanner must be owned by a shared_ptr: its coroutines call shared_from_this(), and its
// callbacks hold weak_from_this().
std::shared_ptr<SmartCareScanner> SmartCareScanner::make(std::vector<AnyScannerModulePtr> modules,
                                                         Dependencies dependencies) {
    return std::shared_ptr<SmartCareScanner>(
        new SmartCareScanner(std::move(modules), std::move(dependencies)));
}

std::shared_ptr<SmartCareScanner> SmartCareScanner::makeDefault() {
    return make(defaultModules(SmartCareModuleParts::live()), Dependencies::live());
}

SmartCareScanner::SmartCareScanner(std::vector<AnyScannerModulePtr> modules,
                                   Dependencies dependencies)
    : deps_(std::move(dependencies)), modules_(std::move(modules)) {}

// Observers are told before the assignment and again after it, and stateChanged_ sends the state
// already stored. An animation of kind none is reported as no animation at all.
void SmartCareScanner::setState(SmartCareState state, StateAnimation animation) {
    objectWillChange_.send();
    state_ = std::move(state);
    stateAnimation_ = animation;
    objectDidChange_.noteChange(
        animation.kind == StateAnimation::Kind::none ? std::nullopt : std::optional(animation));
    stateChanged_.send(state_);
}

void SmartCareScanner::resetModules() {
    for (const auto& module : modules_) {
        module->cancelOngoingAction();
        module->setShowsNotRunAfterCancellation(false);
        module->setStatus(ModuleStatus::pending());
        // Every module is ticked again, so choices made in an earlier review do not carry over to
        // the next scan.
        module->setSelectedForClean(true);
        module->clearScanResult();
        module->setLastClean(std::nullopt);
        // Also stops the engine of a scan still in flight.
        module->invalidateInFlightScan();
    }
}

// Begins a new run from any state. Whatever is left of the last one (task, ticker, path, question
// and results) is cleared before the preparing state is published.
void SmartCareScanner::startScan() {
    if (scanTask_) {
        scanTask_->cancel();
        scanTask_.reset();
    }
    // A loop from an earlier run holds the old number and ends at its next comparison, even if its
    // cancellation has not taken effect yet.
    const std::uint64_t generation = ++lifecycleGeneration_;
    stopPathTicker();
    publish(currentDisplayPath_, std::string());
    publish(pendingLastCopyQuestion_, std::optional<SmartCareLastCopyQuestion>());
    deps_.pathRing->reset();
    resetModules();
    setState(SmartCareState::preparing(), kPreparingAnimation);
    // Without a check function access counts as granted. If access is refused, the run ends here
    // with no task and no ticker started.
    const bool granted = deps_.checkFullDiskAccess ? deps_.checkFullDiskAccess() : true;
    if (!granted) {
        setState(SmartCareState::permissionRequired());
        return;
    }
    startPathTicker();
    scanTask_ = spawnTask(*deps_.scheduler, scanLoop(generation));
}

// Scans the modules in list order. A failure is recorded on its module and the loop goes on to the
// next, so one broken scan does not cost the others their results.
Async<void> SmartCareScanner::scanLoop(std::uint64_t generation) {
    // Keeps the scanner alive while the coroutine is suspended, even if its owner lets go of it.
    auto self = shared_from_this();
    platform::Scheduler& scheduler = *deps_.scheduler;
    try {
        // Cancellation during this pause is swallowed on purpose: the loop below must still run to
        // mark the waiting modules as skipped.
        co_await sleepFor(preflightDuration);
    } catch (const CancellationError&) {
    }
    for (const auto& module : modules_) {
        if (generation != lifecycleGeneration_)
            co_return;
        // After cancellation the loop goes on without scanning, so each module still pending ends
        // as skipped. Leaving at once would keep them pending.
        if (isCurrentTaskCancelled()) {
            if (module->status().is(ModuleStatus::Case::pending))
                module->setStatus(ModuleStatus::skipped());
            continue;
        }
        setState(SmartCareState::scanning(module->id()), kScanningAnimation);
        const auto start = scheduler.now();
        std::exception_ptr failure;
        try {
            co_await module->startScan();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            if (generation != lifecycleGeneration_)
                co_return;
            module->syncFinalState();
        } else if (isCancellation(failure)) {
            // Goes straight to the next module without the minimum wait. If the whole task was
            // cancelled, the test at the top skips the rest; if only this module's scan was, the
            // next one still runs.
            module->setStatus(ModuleStatus::skipped());
            module->syncFinalState();
            continue;
        } else {
            module->setStatus(ModuleStatus::error(describeError(failure)));
            module->syncFinalState();
            if (generation != lifecycleGeneration_)
                co_return;
        }
        const auto elapsed = scheduler.now() - start;
        // Holds the state for the remainder of the minimum time. If the minimum were 2 s and the
        // scan took 0.5 s, the wait would be 1.5 s. Cancellation here is left to the test at the
        // top of the loop.
        if (elapsed < minimumModuleDuration) {
            try {
                co_await sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    minimumModuleDuration - elapsed));
            } catch (const CancellationError&) {
            }
        }
    }
    if (generation != lifecycleGeneration_)
        co_return;
    stopPathTicker();
    publish(currentDisplayPath_, std::string());
    // A cancelled loop does not choose the next state, because cancelScan() or whatever else
    // cancelled it has done so.
    if (!isCurrentTaskCancelled()) {
        if (hasActionableResults()) {
            enterReviewing();
        } else {
            enterDone();
        }
    }
}

// Asks for confirmation while a scan is being prepared or is running, and ignores the request
// during a clean. In other states it goes straight to cancelScan(). While a confirmation is open,
// further requests do nothing.
void SmartCareScanner::requestStop() {
    if (pendingStopConfirmation_)
        return;
    switch (state_.kind) {
        case SmartCareState::Case::preparing:
        case SmartCareState::Case::scanning:
            publish(pendingStopConfirmation_, true);
            return;
        case SmartCareState::Case::cleaning:
            return;
        default:
            cancelScan();
    }
}

// Ends in one of three ways: a stopped clean goes to done, a stopped scan with something selected
// to clean goes to reviewing, and anything else is reset to idle.
void SmartCareScanner::cancelScan() {
    const bool wasCleaning = state_.is(SmartCareState::Case::cleaning);
    if (scanTask_) {
        scanTask_->cancel();
        scanTask_.reset();
    }
    // Makes cleanLoop() stop at its next comparison, so it cannot store a late outcome over the
    // one set here. A scan keeps its number, so that its loop can still mark the remaining modules
    // as skipped.
    if (wasCleaning)
        ++lifecycleGeneration_;
    stopPathTicker();
    publish(pendingStopConfirmation_, false);
    for (const auto& module : modules_) {
        module->cancelOngoingScan();
        module->cancelOngoingAction();
    }
    // A second pass, so that the states are synced after all modules have been told to cancel.
    for (const auto& module : modules_)
        module->syncFinalState();
    if (wasCleaning) {
        finishCancelledRun();
        return;
    }
    // Results found before the stop are kept. If two of four modules had finished and one has
    // selected items, the other two become skipped and the review opens.
    if (hasActionableResults()) {
        for (const auto& module : modules_) {
            if (module->status().is(ModuleStatus::Case::scanning) ||
                module->status().is(ModuleStatus::Case::pending)) {
                module->setStatus(ModuleStatus::skipped());
            }
        }
        enterReviewing();
        return;
    }
    reset();
}

void SmartCareScanner::requestReset() {
    if (!pendingResetConfirmation_)
        publish(pendingResetConfirmation_, true);
}

void SmartCareScanner::reset() {
    if (scanTask_) {
        scanTask_->cancel();
        scanTask_.reset();
    }
    // Turns away coroutines that a cancelled scanTask_ does not cover, such as a last-copy check
    // still running.
    ++lifecycleGeneration_;
    stopPathTicker();
    setState(SmartCareState::idle());
    publish(currentDisplayPath_, std::string());
    publish(pendingResetConfirmation_, false);
    publish(pendingStopConfirmation_, false);
    publish(pendingLastCopyQuestion_, std::optional<SmartCareLastCopyQuestion>());
    resetModules();
}

// A module counts only if it is ticked and also has selected items. Findings in an unticked module
// do not open the review.
bool SmartCareScanner::hasActionableResults() const {
    for (const auto& module : modules_) {
        if (module->isSelectedForClean() && module->hasSelectedActionableItems())
            return true;
    }
    return false;
}

void SmartCareScanner::enterReviewing() {
    // Drops the handle without cancelling, because scanLoop() calls this from inside the task it
    // refers to.
    scanTask_.reset();
    setState(SmartCareState::reviewing());
    objectWillChange_.send();
}

void SmartCareScanner::enterDone() {
    scanTask_.reset();
    setState(SmartCareState::done());
    objectWillChange_.send();
}

// Shows recent paths at a fixed interval, at most one for each tick, however fast the engines
// report them. Each tick schedules the next, and the chain ends when its number is no longer the
// current one.
void SmartCareScanner::startPathTicker() {
    stopPathTicker();
    const std::uint64_t ticker = ++tickerCounter_;
    tickerGeneration_ = ticker;
    std::weak_ptr<SmartCareScanner> weak = weak_from_this();
    platform::Scheduler* scheduler = deps_.scheduler;
    const auto interval = pathTickInterval;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, ticker, scheduler, interval, self = std::weak_ptr<std::function<void()>>(tick)] {
        auto scanner = weak.lock();
        if (!scanner || scanner->tickerGeneration_ != ticker)
            return;
        if (auto path = scanner->deps_.pathRing->pop()) {
            const std::string text = shortDisplayPath(*path);
            // The number is compared again when this runs, since the ticker may have been stopped
            // after the post. An unchanged text is not published, which spares observers a
            // needless update.
            scheduler->postMain([weak, ticker, text] {
                auto s = weak.lock();
                if (s && s->tickerGeneration_ == ticker && s->currentDisplayPath_ != text) {
                    s->publish(s->currentDisplayPath_, text);
                }
            });
        }
        if (auto next = self.lock())
            scheduler->postMainAfter(interval, [next] { (*next)(); });
    };
    scheduler->postMainAfter(interval, [tick] { (*tick)(); });
}

void SmartCareScanner::stopPathTicker() {
    // A tick still queued then finds a different number and returns without scheduling another, so
    // no timer has to be cancelled.
    tickerGeneration_ = 0;
}

// Returns an empty list if there is no junk module, it is unticked, or it has nothing selected.
// The caller then cleans without asking about running apps.
std::vector<std::string> SmartCareScanner::selectedJunkItemsForRunningAppCheck() const {
    for (const auto& module : modules_) {
        if (module->id() != "junk")
            continue;
        if (!module->isSelectedForClean() || !module->hasSelectedActionableItems() ||
            !module->scanResult()) {
            return {};
        }
        std::vector<std::string> paths;
        for (const auto& item : selectedItems(*module->scanResult())) {
            paths.push_back(platform::standardizePath(item.url.path()));
        }
        return paths;
    }
    return {};
}

// Accepted only while reviewing, with no question open and no check under way, so a second click
// cannot start a second clean.
void SmartCareScanner::runSelectedActions() {
    if (!state_.is(SmartCareState::Case::reviewing) || pendingLastCopyQuestion_ ||
        checkingLastCopies_)
        return;
    // Set before the task is spawned, so a call that comes before the coroutine first runs is
    // refused as well.
    checkingLastCopies_ = true;
    // The handle is not stored in scanTask_, so cancelling that does not reach this task. The
    // generation passed in tells it whether its run is still the current one.
    spawnTask(*deps_.scheduler, askAboutLastCopiesThenClean(lifecycleGeneration_));
}

namespace {

// The clutter module when its clean would run on a selection.
AnyScannerModulePtr clutterToClean(const std::vector<AnyScannerModulePtr>& modules) {
    for (const auto& module : modules) {
        if (module->id() == "clutter" && module->isSelectedForClean() &&
            module->hasSelectedActionableItems() && module->scanResult())
            return module;
    }
    return nullptr;
}

}  // namespace

Async<void> SmartCareScanner::askAboutLastCopiesThenClean(std::uint64_t generation) {
    auto self = shared_from_this();
    std::vector<ClutterLastCopyGroup> groups;
    if (const AnyScannerModulePtr clutter = clutterToClean(modules_)) {
        // The selection is read here, on the main thread; the files off it.
        auto all = std::make_shared<std::vector<ScanItem>>(clutter->scanResult()->items);
        // Both lists are copies, so the background work does not read the module while the user
        // may be editing the selection.
        auto selected =
            std::make_shared<std::vector<ScanItem>>(selectedItems(*clutter->scanResult()));
        auto work = [all, selected] { return clutterGroupsLosingEveryCopy(*all, *selected); };
        groups = co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
    }
    // Cleared before the early returns below; otherwise a check that has become outdated would
    // block later requests to clean.
    checkingLastCopies_ = false;
    // The state alone is not enough: after a reset and a new scan it could be reviewing again, but
    // with other results. The generation tells the two reviews apart.
    if (generation != lifecycleGeneration_ || !state_.is(SmartCareState::Case::reviewing))
        co_return;
    if (!groups.empty()) {
        // Taking every copy of a duplicate is never started silently, dry run or not.
        publish(pendingLastCopyQuestion_,
                std::optional<SmartCareLastCopyQuestion>(SmartCareLastCopyQuestion{groups}));
        co_return;
    }
    checkRunningAppsThenClean();
}

// Both answers go on to the clean. Declining only changes the clutter selection so that copies are
// kept; it does not cancel the run.
void SmartCareScanner::answerLastCopyQuestion(bool moveAllCopies) {
    if (!pendingLastCopyQuestion_)
        return;
    // Taken out before the next line clears the member, because the groups are still needed below.
    const SmartCareLastCopyQuestion question = std::move(*pendingLastCopyQuestion_);
    publish(pendingLastCopyQuestion_, std::optional<SmartCareLastCopyQuestion>());
    if (!state_.is(SmartCareState::Case::reviewing))
        return;
    if (!moveAllCopies) {
        // Looks the module up again, as its selection may have changed while the question was
        // open. A module returned here has a scan result, so reading it is valid.
        if (const AnyScannerModulePtr clutter = clutterToClean(modules_)) {
            clutter->applyEditedSelection(
                selectionKeeping(selectedItems(*clutter->scanResult()), question.groups));
        }
    }
    checkRunningAppsThenClean();
}

// The owner lookup is needed only for selected junk files. With none, cleaning starts at once,
// even if other modules have work to do.
void SmartCareScanner::checkRunningAppsThenClean() {
    std::vector<std::string> paths = selectedJunkItemsForRunningAppCheck();
    if (paths.empty()) {
        runCleaning(RunningAppStance::skipRunningThirdPartyApps);
        return;
    }
    spawnTask(*deps_.scheduler, lookUpOwnersThenClean(std::move(paths)));
}

Async<void> SmartCareScanner::lookUpOwnersThenClean(std::vector<std::string> paths) {
    auto self = shared_from_this();
    // The function and the paths are copied for the background thread, so the work there does not
    // touch the scanner. A missing lookup function gives no owners.
    auto lookup = deps_.ownersForPaths;
    auto request = std::make_shared<std::vector<std::string>>(std::move(paths));
    auto work = [lookup, request] {
        return lookup ? lookup(*request) : std::vector<RunningAppOwner>{};
    };
    std::vector<RunningAppOwner> owners =
        co_await onBackground(platform::QualityOfService::userInitiated, std::move(work));
    // The user may have left the review during the lookup, and then neither a question nor a clean
    // may follow.
    if (!state_.is(SmartCareState::Case::reviewing))
        co_return;
    if (owners.empty() || !deps_.gate) {
        runCleaning(RunningAppStance::skipRunningThirdPartyApps);
        co_return;
    }
    // The gate may keep the callback until the user answers. A weak pointer lets the scanner be
    // destroyed meanwhile, and the answer then has no effect.
    std::weak_ptr<SmartCareScanner> weak = weak_from_this();
    deps_.gate->ask(owners, [weak, owners](RunningAppDecision decision) {
        if (auto scanner = weak.lock())
            scanner->onDecision(owners, decision);
    });
}

namespace {

// Continues a clean once the gate has dealt with the running apps. The state is tested again
// because that can take a while, and the review may have ended by then.
Async<void> cleanAfterQuitting(std::weak_ptr<SmartCareScanner> weak, bool dryRun) {
    auto scanner = weak.lock();
    if (!scanner || !scanner->state().is(SmartCareState::Case::reviewing))
        co_return;
    scanner->runCleaning(dryRun ? RunningAppStance::qvxParityDeleteAnyway
                                : RunningAppStance::skipRunningThirdPartyApps);
    // runCleaning() has just stored the new task. Waiting for it keeps this coroutine open until
    // the clean ends, so the gate sees the end of the work and not merely its start.
    TaskHandlePtr clean = scanner->scanTask();
    co_await waitForTask(clean);
}

}  // namespace

void SmartCareScanner::onDecision(const std::vector<RunningAppOwner>& owners,
                                  RunningAppDecision decision) {
    switch (decision.kind) {
        case RunningAppDecision::Case::skip:
            runCleaning(RunningAppStance::skipRunningThirdPartyApps);
            return;
        // Nothing has to be undone: the state is still reviewing and the selection is unchanged,
        // so the user can start again.
        case RunningAppDecision::Case::cancel:
            return;
        case RunningAppDecision::Case::quitAndClean: {
            std::weak_ptr<SmartCareScanner> weak = weak_from_this();
            const bool dryRun = deps_.isDryRun ? deps_.isDryRun() : false;
            deps_.gate->quitAllThenContinue(owners, decision.relaunch, [weak, dryRun]() {
                return cleanAfterQuitting(weak, dryRun);
            });
            return;
        }
    }
}

// All routes to a clean meet here. The state changes only when cleanLoop() starts its first
// module, or goes to done if there is nothing to run.
void SmartCareScanner::runCleaning(RunningAppStance stance) {
    if (scanTask_)
        scanTask_->cancel();
    if (deps_.beginJunkDiagnosticsSession)
        deps_.beginJunkDiagnosticsSession();
    const std::uint64_t generation = ++lifecycleGeneration_;
    for (const auto& module : modules_) {
        module->cancelOngoingAction();
        // Clears the mark left by an earlier cancelled clean, so that a card does not go on
        // showing "not run" during this one.
        module->setShowsNotRunAfterCancellation(false);
    }
    scanTask_ = spawnTask(*deps_.scheduler, cleanLoop(generation, stance));
}

// Decides first which modules take part, then cleans them one by one. A failure is stored on its
// module and the rest still run, while a cancellation ends the loop.
Async<void> SmartCareScanner::cleanLoop(std::uint64_t generation, RunningAppStance stance) {
    auto self = shared_from_this();
    std::vector<AnyScannerModulePtr> toRun;
    for (const auto& module : modules_) {
        // A card the user unticked reads "Skipped", found something or not; an empty one
        // left ticked, or one without a result (its error stays), stays as it was.
        if (module->isResultEmpty() && (module->isSelectedForClean() || !module->scanResult()))
            continue;
        // A module with findings but no tick, or ticked with all its items deselected, becomes
        // skipped and is not run.
        if (module->isSelectedForClean() && module->hasSelectedActionableItems()) {
            toRun.push_back(module);
        } else {
            module->setStatus(ModuleStatus::skipped());
        }
    }
    // With nothing to run there is no cleaning state at all; the run goes directly to done.
    if (toRun.empty()) {
        if (generation == lifecycleGeneration_) {
            setState(SmartCareState::done(), kDoneAnimation);
            scanTask_.reset();
        }
        co_return;
    }
    for (const auto& module : toRun) {
        // A changed generation means that another run now owns the state, so the loop leaves at
        // once. Plain cancellation goes to the test at the end instead.
        if (generation != lifecycleGeneration_)
            co_return;
        if (isCurrentTaskCancelled())
            break;
        setState(SmartCareState::cleaning(module->id()), kCleaningAnimation);
        std::optional<SmartCareRunResult> result;
        std::exception_ptr failure;
        try {
            result = co_await module->runSelectedAction(stance);
        } catch (...) {
            failure = std::current_exception();
        }
        if (result) {
            // Compared before anything is written, so a result that arrives after a stop or reset
            // does not alter the cards.
            if (generation != lifecycleGeneration_)
                co_return;
            module->syncFinalState();
            module->setLastClean(SmartCareCleanOutcome{false, result->processedCount,
                                                       result->failedCount, result->skippedCount,
                                                       result->dryRun});
            // Tested after the outcome is stored, so the counts of what was processed before the
            // cancellation are kept on the card.
            if (result->terminationReason == JunkRemovalTerminationReason::cancelled)
                break;
        } else if (isCancellation(failure)) {
            break;
        } else {
            // On the module too, so the card keeps showing the failure after the sync.
            module->module()->setStatus(ModuleStatus::error(describeError(failure)));
            module->setStatus(ModuleStatus::error(describeError(failure)));
            module->syncFinalState();
            module->setLastClean(SmartCareCleanOutcome{true, 0, 0});
        }
    }
    // A cancelled task leaves the final state to whoever cancelled it. If only the module's own
    // action was cancelled, the remaining modules do not run, but the state still becomes done.
    if (!isCurrentTaskCancelled() && generation == lifecycleGeneration_) {
        setState(SmartCareState::done(), kDoneAnimation);
        scanTask_.reset();
    }
}

// Settles the cards after a stopped clean. If junk was cleaned and clutter was still waiting, junk
// keeps its result and clutter is marked as not run; an unticked module is left as it is.
void SmartCareScanner::finishCancelledRun() {
    for (const auto& module : modules_) {
        // Finished status alone does not count as cleaned. There must also be completed cleaning
        // progress or at least one entry in the cleaning log.
        const bool cleaned =
            module->status().is(ModuleStatus::Case::finished) &&
            (module->cleaningProgress().kind == CleaningProgress::Case::completed ||
             !module->cleaningLog().empty());
        if (cleaned) {
            module->setShowsNotRunAfterCancellation(false);
        } else if (module->status().is(ModuleStatus::Case::error)) {
            // Its error stays on the card.
        } else if (module->isSelectedForClean() && module->hasSelectedActionableItems()) {
            module->markNotRunAfterCancellation();
        }
    }
    enterDone();
}

}  // namespace brivane
