// Execution: confirmation, the memory release's cool-down, the live run with its events,
// stopping, the finish and the inline toast.
#include <chrono>
#include <cmath>

#include "helper/model/performance_execution_mode.h"
#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_texts.h"
#include "platform/core/file_url.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using Category = PerformanceDetailCategory;

// Of the safety decisions a task can carry, these two need the user's consent. Any other kind lets
// a maintenance run start without a question.
bool isRisky(const PerformanceTask& task) {
    const auto kind = task.safetyDecision().kind();
    return kind == PerformanceSafetyDecision::Case::requiresConfirmation ||
           kind == PerformanceSafetyDecision::Case::requiresAdminAuthorization;
}

// An empty list gives false, so callers test for empty lists themselves before they rely on this
// answer.
bool anyRisky(const std::vector<PerformanceTask>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), isRisky);
}

// Gives fractional seconds, so 1500 ms comes back as 1.5. The cool-down and the minimum run time
// both compare against this value.
double secondsBetween(platform::WallTime from, platform::WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Drops the current run without waiting for it. The cancel calls only ask the work to stop;
// clearing activeRunID_ is what makes late events, progress and the final report bounce off
// isActiveRun. latestExecutionReport_ is left as it was.
void PerformanceOptimizationViewModel::resetExecution() {
    services_.ramExecutionController->cancelActive();
    if (batchCancellationToken_) {
        batchCancellationToken_->cancel();
        batchCancellationToken_.reset();
    }
    pendingExecutionConfirmation_.reset();
    publish(PerformanceViewModelField::pendingExecutionConfirmation);
    executionPresentation_.reset();
    publish(PerformanceViewModelField::executionPresentation);
    // The run goes on until its current task ends; nothing it reports is applied now.
    activeRunID_.reset();
    activeRunCategory_.reset();
    isExecutingTasks_ = false;
    publish(PerformanceViewModelField::isExecutingTasks);
}

// The same entry point starts and stops: while a run is going, a second request means stop,
// whatever category it names.
void PerformanceOptimizationViewModel::requestExecution(PerformanceDetailCategory category) {
    if (isExecutingTasks_) {
        stopExecution();
        return;
    }
    auto tasks = selectedTasks(category);
    if (tasks.empty())
        return;
    // Login items and background items always ask first. Maintenance asks only when at least one
    // selected task is risky; otherwise it starts at once with confirmed set to false.
    if (category != Category::maintenance || anyRisky(tasks)) {
        // The tasks move into the confirmation, so what the user confirms is the list as it stood
        // at the request, even if the selection changes while the question is open.
        pendingExecutionConfirmation_ = PerformanceExecutionConfirmation{
            platform::Uuid::random(), category, std::move(tasks), isDryRun()};
        publish(PerformanceViewModelField::pendingExecutionConfirmation);
        return;
    }
    startExecution(category, std::move(tasks), false);
}

// Looks for the memory release among the quick actions first and the maintenance tasks second, and
// does nothing when neither list has it. It skips the question, and startExecution still applies
// the cool-down and the one-run rule.
void PerformanceOptimizationViewModel::runRAMRelease() {
    const auto isRAM = [](const PerformanceTask& task) {
        return task.kind() == PerformanceTaskKind::releaseRAM;
    };
    auto found = std::find_if(report_.quickActions.begin(), report_.quickActions.end(), isRAM);
    if (found == report_.quickActions.end()) {
        found =
            std::find_if(report_.maintenanceTasks.begin(), report_.maintenanceTasks.end(), isRAM);
        if (found == report_.maintenanceTasks.end())
            return;
    }
    // The braces copy the task out of the report, so the run does not depend on the report's lists
    // staying unchanged.
    startExecution(Category::maintenance, {*found}, false);
}

// Unlike requestExecution, a call during a run is ignored here and does not stop it. The tasks
// come from the recommendations, not from the user's selection.
void PerformanceOptimizationViewModel::runAllMaintenance() {
    if (isExecutingTasks_)
        return;
    auto tasks = recommendedMaintenanceTasks();
    if (tasks.empty())
        return;
    if (anyRisky(tasks)) {
        pendingExecutionConfirmation_ = PerformanceExecutionConfirmation{
            platform::Uuid::random(), Category::maintenance, std::move(tasks), isDryRun()};
        publish(PerformanceViewModelField::pendingExecutionConfirmation);
        return;
    }
    startExecution(Category::maintenance, std::move(tasks), false);
}

// The only path in this part of the class that starts a run with confirmed set to true; the batch
// receives that flag along with the tasks.
void PerformanceOptimizationViewModel::confirmPendingExecution() {
    if (!pendingExecutionConfirmation_)
        return;
    // Moved out before the reset, because the reset destroys the stored tasks. The question is
    // also gone from the screen before the run publishes its first state.
    auto confirmation = std::move(*pendingExecutionConfirmation_);
    pendingExecutionConfirmation_.reset();
    publish(PerformanceViewModelField::pendingExecutionConfirmation);
    startExecution(confirmation.category, std::move(confirmation.tasks), true);
}

void PerformanceOptimizationViewModel::cancelPendingExecution() {
    pendingExecutionConfirmation_.reset();
    publish(PerformanceViewModelField::pendingExecutionConfirmation);
}

// Returns true once the batch has been handed to the background, not when it is done. False means
// another run is active or the cool-down still holds; in both cases the state of the previous run
// stays untouched.
bool PerformanceOptimizationViewModel::startExecution(PerformanceDetailCategory category,
                                                      std::vector<PerformanceTask> tasks,
                                                      bool confirmed) {
    // One run at a time: a second one would share the screen and the stores with it.
    if (isExecutingTasks_)
        return false;
    const platform::WallTime now = scheduler_->now();
    // The cool-down covers a run made of the memory release alone. A release that is part of a
    // larger batch is not held back here.
    if (category == Category::maintenance && tasks.size() == 1 &&
        tasks.front().kind() == PerformanceTaskKind::releaseRAM) {
        // Asks for live, executed records only, so a rehearsal or a failed release does not start
        // the cool-down. With no such record the release may run at once.
        const auto last = services_.auditStore.latestRecordTimestamp(
            "releaseMemory", PerformanceExecutionMode::live, PerformanceExecutionOutcome::executed);
        if (last) {
            const double elapsed = secondsBetween(*last, now);
            if (elapsed < kRAMCooldown) {
                // Rounded up so the toast never says zero while the release is still refused. If
                // the cool-down were 60 seconds and 12.3 had passed, 47.7 would remain and the
                // toast would get 48.
                const auto remaining = static_cast<long long>(std::ceil(kRAMCooldown - elapsed));
                showInlineToast(ramCooldownToast(remaining), kInlineToastSeconds);
                return false;
            }
        }
    }
    // Cleared only after both refusals above, so a refused start keeps the last report.
    latestExecutionReport_.reset();
    publish(PerformanceViewModelField::latestExecutionReport);
    // The same threshold of two tasks decides in completeExecution whether a new summary is made,
    // so a single task leaves the summary of the last batch in place.
    if (category == Category::maintenance && tasks.size() >= 2) {
        maintenanceCompletionSummary_.reset();
        publish(PerformanceViewModelField::maintenanceCompletionSummary);
    }
    isExecutingTasks_ = true;
    publish(PerformanceViewModelField::isExecutingTasks);

    PerformanceExecutionPresentation presentation;
    presentation.category = category;
    // A copy, because the original list is moved into the background work further down.
    presentation.tasks = tasks;
    presentation.startedAt = now;
    // Each task gets its row up front, in the pending state. Later events only look rows up by
    // task id and never add one.
    for (const auto& task : tasks)
        presentation.taskProgresses.push_back({task.id(), task.title(), task.kind(),
                                               PerformanceExecutionRowProgress::State::pending,
                                               std::nullopt});
    // Read before the presentation is moved into the member. This id ties each callback of the run
    // to the state it may change.
    const platform::Uuid runID = presentation.id;
    executionPresentation_ = std::move(presentation);
    publish(PerformanceViewModelField::executionPresentation);

    // A token left behind would let a forgotten batch go on: stop it first.
    if (batchCancellationToken_)
        batchCancellationToken_->cancel();
    // Shared between the view model and the batch: stopExecution and resetExecution cancel it
    // through the member, while the worker holds its own reference and can read it after the
    // member is reset.
    auto token = std::make_shared<PerformanceBatchCancellationToken>();
    batchCancellationToken_ = token;
    activeRunID_ = runID;
    activeRunCategory_ = category;

    // The callbacks hold the view model weakly, so a long run does not keep it alive. The
    // scheduler is captured on its own because the worker must be able to post without touching
    // the view model.
    const auto weak = weakSelf();
    const auto scheduler = scheduler_;
    // The batch may call this from its worker, so the event is copied and posted to the main
    // thread, where the rows are changed. The run id travels with it for the check on arrival.
    PerformanceTaskExecutionEventCallback onEvent =
        [weak, scheduler, runID](const PerformanceTaskExecutionEvent& event) {
            scheduler->postToMain([weak, runID, event] {
                if (auto self = weak.lock())
                    self->applyExecutionEvent(runID, event);
            });
        };
    PerformanceRAMReleaseProgressCallback onProgress =
        [weak, scheduler, runID](const PerformanceRAMReleaseProgress& progress) {
            scheduler->postToMain([weak, runID, progress] {
                if (auto self = weak.lock())
                    self->applyRAMReleaseProgress(runID, progress);
            });
        };
    // The batch function is copied into the closure here, so the worker never reads services_ from
    // its own thread.
    scheduler_->runInBackground(
        platform::QualityOfService::userInitiated,
        [weak, scheduler, runID, batch = services_.runBatch, tasks = std::move(tasks), confirmed,
         onEvent, onProgress, token] {
            // Without a batch function this empty live report is what arrives at the end, and
            // completeExecution then turns each row still pending into a failed one.
            PerformanceExecutionReport report;
            report.mode = PerformanceExecutionMode::live;
            if (batch)
                report = batch(tasks, confirmed, onProgress, onEvent, token);
            scheduler->postToMain([weak, runID, report = std::move(report)] {
                if (auto self = weak.lock())
                    self->finishExecution(runID, report);
            });
        });
    return true;
}

// False when no run is active, and false for the id of an earlier run. Every callback of a run
// passes this check before it changes anything.
bool PerformanceOptimizationViewModel::isActiveRun(const platform::Uuid& runID) const {
    return activeRunID_ && *activeRunID_ == runID;
}

void PerformanceOptimizationViewModel::applyExecutionEvent(
    const platform::Uuid& runID, const PerformanceTaskExecutionEvent& event) {
    // The presentation can be gone while the run is still active, since exitExecution and
    // manageMoreItems clear it. Events are then dropped, but the run can still complete.
    if (!isActiveRun(runID) || !executionPresentation_)
        return;
    auto& rows = executionPresentation_->taskProgresses;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const auto& candidate) { return candidate.id == event.taskID; });
    if (row == rows.end())
        return;
    using State = PerformanceExecutionRowProgress::State;
    switch (event.kind) {
        case PerformanceTaskExecutionEvent::Case::started:
            row->state = State::running;
            row->reason.reset();
            break;
        case PerformanceTaskExecutionEvent::Case::finished: {
            // An end reported without a result counts as failed, so a missing result is not shown
            // as success.
            const auto outcome =
                event.result ? event.result->outcome() : PerformanceExecutionOutcome::failed;
            row->state = rowStateForOutcome(outcome);
            row->reason.reset();
            // Only failed and partial rows carry a reason. If the message yields no words, the row
            // stays without one instead of showing an empty line.
            if ((row->state == State::failed || row->state == State::partial) && event.result) {
                std::string reason = reasonInWords(event.result->message());
                if (!reason.empty())
                    row->reason = std::move(reason);
            }
            break;
        }
        // The batch passed this task over, so its row reads as cancelled, which keeps it apart
        // from a failure.
        case PerformanceTaskExecutionEvent::Case::skipped:
            row->state = State::cancelled;
            row->reason.reset();
            break;
    }
    publish(PerformanceViewModelField::executionPresentation);
}

void PerformanceOptimizationViewModel::applyRAMReleaseProgress(
    const platform::Uuid& runID, const PerformanceRAMReleaseProgress& progress) {
    if (!isActiveRun(runID) || !executionPresentation_)
        return;
    executionPresentation_->ramProgress = progress;
    publish(PerformanceViewModelField::executionPresentation);
}

void PerformanceOptimizationViewModel::finishExecution(const platform::Uuid& runID,
                                                       PerformanceExecutionReport report) {
    // A run that was reset or replaced meanwhile touches nothing of the newer state.
    if (!isActiveRun(runID))
        return;
    // A run that ends very quickly is held on screen for a minimum time, which depends on the
    // category. With no presentation left there is nothing to hold, and the run completes at once.
    if (executionPresentation_ &&
        executionPresentation_->phase == PerformanceExecutionPresentation::Phase::running) {
        const double minimum = executionPresentation_->category == Category::maintenance
                                   ? kMaintenanceMinimumRun
                                   : kItemsMinimumRun;
        const double elapsed = secondsBetween(executionPresentation_->startedAt, scheduler_->now());
        if (elapsed < minimum) {
            // Waits only for the rest of the minimum: if that were 2 seconds and the run took 0.5,
            // the wait would be 1.5. The run stays active meanwhile, so no other can start, and
            // completeExecution checks the id again because a reset may come in between.
            scheduler_->after(minimum - elapsed,
                              [weak = weakSelf(), runID, report = std::move(report)] {
                                  if (auto self = weak.lock())
                                      self->completeExecution(runID, report);
                              });
            return;
        }
    }
    completeExecution(runID, std::move(report));
}

void PerformanceOptimizationViewModel::completeExecution(const platform::Uuid& runID,
                                                         PerformanceExecutionReport report) {
    if (!isActiveRun(runID))
        return;
    // Must be read before the reset below, as the reloads at the end still depend on it.
    const Category category = activeRunCategory_.value_or(Category::maintenance);
    latestExecutionReport_ = report;
    publish(PerformanceViewModelField::latestExecutionReport);
    isExecutingTasks_ = false;
    publish(PerformanceViewModelField::isExecutingTasks);
    // From here on, late events of this run no longer match and cannot change the rows that are
    // settled below.
    activeRunID_.reset();
    activeRunCategory_.reset();
    batchCancellationToken_.reset();

    const platform::WallTime now = scheduler_->now();
    if (executionPresentation_) {
        executionPresentation_->phase = PerformanceExecutionPresentation::Phase::completed;
        executionPresentation_->report = report;
        executionPresentation_->finishedAt = now;
        // A row the run never reported an end for did not succeed: it reads as failed, as
        // the counts already take it, and no finished run keeps a spinner turning.
        for (auto& row : executionPresentation_->taskProgresses) {
            using State = PerformanceExecutionRowProgress::State;
            if (row.state == State::pending || row.state == State::running) {
                row.state = State::failed;
                row.reason.reset();
            }
        }
        publish(PerformanceViewModelField::executionPresentation);
        // A rehearsal changed nothing, so the card keeps its recommendations.
        if (category == Category::maintenance && executionPresentation_->tasks.size() >= 2 &&
            report.mode != PerformanceExecutionMode::dryRun) {
            // Built from the rows after the loop above has settled them, so no pending or running
            // row reaches the summary.
            maintenanceCompletionSummary_ = PerformanceMaintenanceCompletionSummary::fromRows(
                executionPresentation_->taskProgresses, now);
            publish(PerformanceViewModelField::maintenanceCompletionSummary);
        }
    }

    // The run moved files: the lists look at the disk again.
    forgetVisibility();
    // Each category refreshes only what its run can have changed.
    switch (category) {
        case Category::loginItems: {
            std::set<platform::Uuid> removed;
            for (const auto& result : report.results) {
                // Only executed tasks leave the report and the selection. Failed, partial and
                // skipped ones stay listed so the user can try again.
                if (result.outcome() == PerformanceExecutionOutcome::executed)
                    removed.insert(result.plan().taskID());
            }
            if (!removed.empty()) {
                std::erase_if(report_.loginItems,
                              [&](const auto& task) { return removed.contains(task.id()); });
                publish(PerformanceViewModelField::report);
                auto ids = selectedTaskIDs_;
                for (const auto& id : removed)
                    ids.erase(id);
                setSelection(std::move(ids));
            }
            // Outside the check above, so the list of disabled items is read again even when no
            // task was executed.
            reloadDisabledLoginItems();
            break;
        }
        case Category::backgroundItems: {
            // Only background items that left the disk leave the selection; what the user
            // chose in the other categories stays chosen.
            std::set<platform::Uuid> stillVisible;
            // Has to follow forgetVisibility, otherwise an earlier answer about which items are on
            // disk could be used again.
            for (const auto& task : visibleTasks(Category::backgroundItems))
                stillVisible.insert(task.id());
            auto ids = selectedTaskIDs_;
            for (const auto& task : report_.backgroundItems) {
                if (!stillVisible.contains(task.id()))
                    ids.erase(task.id());
            }
            // Skips the update when nothing was dropped, so an unchanged selection is not set
            // again.
            if (ids != selectedTaskIDs_)
                setSelection(std::move(ids));
            reloadDisabledLaunchItems();
            break;
        }
        case Category::maintenance:
            break;
    }
}

void PerformanceOptimizationViewModel::manageMoreItems() {
    executionPresentation_.reset();
    publish(PerformanceViewModelField::executionPresentation);
    openDetail(Category::maintenance);
}

// Picks the target by the number of audit records of the last presentation that exist on disk: one
// opens that file, several open the audit folder, none opens the performance log.
void PerformanceOptimizationViewModel::openPerformanceLog() {
    // A refused or failed run writes its audit record and no log line: the record is
    // what there is to show.
    std::vector<std::string> records;
    if (executionPresentation_ && executionPresentation_->report) {
        for (const auto& result : executionPresentation_->report->results) {
            if (result.auditRecordURL() && services_.fileExists &&
                services_.fileExists(*result.auditRecordURL()))
                records.push_back(*result.auditRecordURL());
        }
    }
    bool isFolder = false;
    std::string path = services_.performanceLogPath;
    if (records.size() == 1) {
        path = records.front();
    } else if (records.size() > 1) {
        path = services_.auditStore.rootURL().path();
        isFolder = true;
    }
    // Used both directly on the main thread and from the worker through postToMain, so the toast
    // state is only changed on the main thread.
    const auto missing = [weak = weakSelf()] {
        if (auto self = weak.lock())
            self->showInlineToast(platform::L("performance.execution.log_missing",
                                              "No log file has been written yet."),
                                  kInlineToastSeconds);
    };
    if (path.empty() || !services_.fileExists || !services_.fileExists(path) ||
        !services_.openURL) {
        missing();
        return;
    }
    // The desktop's opener may take its time; the answer comes back as a toast if it fails.
    scheduler_->runInBackground(platform::QualityOfService::userInitiated,
                                [open = services_.openURL, scheduler = scheduler_, missing,
                                 url = platform::FileURL(path, isFolder).absoluteString()] {
                                    if (!open(url))
                                        scheduler->postToMain(missing);
                                });
}

// Closes both the run's screen and the detail behind it. An idle state moves to review; any other
// state is kept.
void PerformanceOptimizationViewModel::exitExecution() {
    executionPresentation_.reset();
    publish(PerformanceViewModelField::executionPresentation);
    detailCategory_.reset();
    publish(PerformanceViewModelField::detailCategory);
    if (state_.is(PerformanceOptimizationState::Case::idle))
        setState(PerformanceOptimizationState::review());
}

// Only signals the stop to the memory release and to the batch. isExecutingTasks_ stays true until
// the run reports back through finishExecution.
void PerformanceOptimizationViewModel::stopExecution() {
    services_.ramExecutionController->cancelActive();
    if (batchCancellationToken_)
        batchCancellationToken_->cancel();
}

void PerformanceOptimizationViewModel::showInlineToast(std::string text, double seconds) {
    inlineToast_ = std::move(text);
    publish(PerformanceViewModelField::inlineToast);
    // Without this, the timer of an earlier toast would remove the new one. With 4-second toasts
    // shown at 0 and 3, the first timer fires at 4, finds its own handle cancelled and leaves the
    // second toast up until 7.
    if (inlineToastDismissTask_)
        inlineToastDismissTask_->cancel();
    auto task = std::make_shared<PerformanceTaskHandle>();
    inlineToastDismissTask_ = task;
    scheduler_->after(seconds, [weak = weakSelf(), task] {
        auto self = weak.lock();
        if (!self || task->isCancelled())
            return;
        self->inlineToast_.reset();
        self->publish(PerformanceViewModelField::inlineToast);
    });
}

}  // namespace brivane
