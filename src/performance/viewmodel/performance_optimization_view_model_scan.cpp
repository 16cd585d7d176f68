// The scan lifecycle: start, the four phases with their pauses, the background-task
// dump, the review's post-processing, cancel and reset.
#include <exception>

#include "performance/viewmodel/performance_optimization_view_model.h"
#include "performance/viewmodel/performance_report_post_processing.h"
#include "performance/viewmodel/performance_texts.h"

namespace brivane {

// One scan's own state, shared by pointer among its delayed, background and main-thread callbacks,
// so it lives until the last of them lets go. generation and task are what isStale tests; merged
// gathers the phases' reports; nextPhase indexes kAllPerformanceScanPhases.
struct PerformanceOptimizationViewModel::ScanRun {
    std::uint64_t generation = 0;
    std::shared_ptr<PerformanceTaskHandle> task;
    PerformanceOptimizationReport merged = PerformanceOptimizationReport::empty();
    std::size_t nextPhase = 0;
};

// What a new scan and a reset both drop: the run, the helper diagnostic, the report, the
// last execution and its summary, the path, the open category and the selection.
void PerformanceOptimizationViewModel::clearScanResults() {
    resetExecution();
    cancelHelperDiagnostic();
    report_ = PerformanceOptimizationReport::empty();
    publish(PerformanceViewModelField::report);
    latestExecutionReport_.reset();
    publish(PerformanceViewModelField::latestExecutionReport);
    maintenanceCompletionSummary_.reset();
    publish(PerformanceViewModelField::maintenanceCompletionSummary);
    refreshHelperSnapshot();
    currentDisplayPath_.clear();
    publish(PerformanceViewModelField::currentDisplayPath);
    detailCategory_.reset();
    publish(PerformanceViewModelField::detailCategory);
    setSelection({});
}

void PerformanceOptimizationViewModel::startScan() {
    // Raised before anything else, so callbacks of an earlier run that are already queued find
    // themselves stale. With the counter going from 4 to 5, a run that carries 4 no longer passes
    // isStale.
    const std::uint64_t generation = ++scanGeneration_;
    if (scanTask_)
        scanTask_->cancel();
    clearScanResults();
    setState(PerformanceOptimizationState::preparing());

    scanTask_ = std::make_shared<PerformanceTaskHandle>();
    auto run = std::make_shared<ScanRun>();
    run->generation = generation;
    // The run keeps its own reference to the handle, so isStale can still ask it after scanTask_
    // is reset or replaced.
    run->task = scanTask_;
    // The weak pointer keeps a waiting scan from holding the view model alive; if the model is
    // gone, the callback does nothing.
    scheduler_->after(kScanStartPause, [weak = weakSelf(), run] {
        if (auto self = weak.lock())
            self->beginScanWork(run);
    });
}

bool PerformanceOptimizationViewModel::isStale(const ScanRun& run) const {
    return run.generation != scanGeneration_ || run.task->isCancelled();
}

// A run that went stale during the start pause ends silently: startScan, cancelScan and
// resetToIdle each set the state themselves.
void PerformanceOptimizationViewModel::beginScanWork(const std::shared_ptr<ScanRun>& run) {
    if (isStale(*run))
        return;
    runNextPhase(run);
}

// Runs one phase per call; phaseFinished schedules the next call. Indexes 0 to 3 run the four
// phases, and index 4 hands the merged report to applyScanResult.
void PerformanceOptimizationViewModel::runNextPhase(const std::shared_ptr<ScanRun>& run) {
    if (run->nextPhase == kAllPerformanceScanPhases.size()) {
        applyScanResult(run);
        return;
    }
    // This changes the state only if the handle was cancelled while the generation stayed current.
    // After cancelScan the generation has moved on, and applyScanFailure returns at once.
    if (isStale(*run)) {
        applyScanFailure(*run, /*cancellation=*/true, {});
        return;
    }
    const PerformanceScanPhase phase = kAllPerformanceScanPhases[run->nextPhase];
    setState(PerformanceOptimizationState::scanning(phase));
    std::weak_ptr<PerformanceScanReporting> sink = weakSelf();
    // The lambda carries copies of the scan function and the scheduler, so the background work
    // doesn't read the view model's members. The outcome returns through postToMain.
    scheduler_->runInBackground(
        platform::QualityOfService::utility, [weak = weakSelf(), work = services_.runScanPhase,
                                              scheduler = scheduler_, run, phase, sink] {
            std::optional<PerformanceOptimizationReport> report;
            std::string failure;
            try {
                // Without a scan function the phase counts as done with a default report, so the
                // run still reaches its end.
                if (work)
                    report = work(phase, sink, run->generation);
                else
                    report = PerformanceOptimizationReport{};
            } catch (const std::exception& error) {
                // report stays unset after a throw, which is how the main-thread callback tells a
                // failure from a result.
                failure = error.what();
            }
            scheduler->postToMain([weak, run, report, failure] {
                auto self = weak.lock();
                if (!self)
                    return;
                // phaseFinished checks for staleness itself; an error from a stale run is dropped
                // here, so it can't put a newer scan into the failed state.
                if (report)
                    self->phaseFinished(run, *report);
                else if (!self->isStale(*run))
                    self->applyScanFailure(*run, /*cancellation=*/false, failure);
            });
        });
}

void PerformanceOptimizationViewModel::phaseFinished(const std::shared_ptr<ScanRun>& run,
                                                     PerformanceOptimizationReport report) {
    if (isStale(*run)) {
        applyScanFailure(*run, /*cancellation=*/true, {});
        return;
    }
    run->merged = run->merged.merging(report);
    // Moves on only once the phase's report is merged, so the call after the pause picks up the
    // following phase.
    ++run->nextPhase;
    scheduler_->after(kPhasePause, [weak = weakSelf(), run] {
        if (auto self = weak.lock())
            self->runNextPhase(run);
    });
}

// Picks one source for the background-task snapshot: the helper if it is ready, else the
// in-process fetch if enabled, else an empty snapshot. Each way ends in finishScan.
void PerformanceOptimizationViewModel::applyScanResult(const std::shared_ptr<ScanRun>& run) {
    if (isStale(*run))
        return;
    // Called on the background thread after the fetch, so it hops to the main thread before
    // finishScan touches the model.
    auto deliver = [weak = weakSelf(), scheduler = scheduler_, run](BTMSnapshot snapshot) {
        scheduler->postToMain([weak, run, snapshot = std::move(snapshot)] {
            if (auto self = weak.lock())
                self->finishScan(run, snapshot);
        });
    };
    if (helperMonitorSnapshot_.isReadyForXPC() && services_.fetchBTMViaHelper) {
        scheduler_->runInBackground(
            platform::QualityOfService::userInitiated,
            [fetch = services_.fetchBTMViaHelper, deliver] { deliver(fetch()); });
        return;
    }
    if (services_.isBTMEnrichmentEnabled && services_.isBTMEnrichmentEnabled() &&
        services_.fetchBTMInProcess) {
        scheduler_->runInBackground(
            platform::QualityOfService::userInitiated,
            [fetch = services_.fetchBTMInProcess, deliver] { deliver(fetch()); });
        return;
    }
    finishScan(run, BTMSnapshot::empty());
}

PerformanceOptimizationReport PerformanceOptimizationViewModel::postProcess(
    const PerformanceOptimizationReport& report, const BTMSnapshot& snapshot) {
    // Each step works on the result of the one before. Self-healing comes last because it replaces
    // the subtitle and blocks the task; enrichment after it could append a registry reason to that
    // subtitle.
    PerformanceOptimizationReport result = applyEmbeddedItemDowngrade(report);
    result = applyBTMEnrichment(result, snapshot);
    result = annotateLoginItems(result, snapshot);
    auto healed =
        applySelfHealedItems(result, services_.backupStore.listManifests(), services_.sha256);
    // So this call also changes the backup store, not just the report.
    for (const auto& manifestURL : healed.discardable)
        services_.backupStore.discardManifest(manifestURL);
    // A member of a local object isn't moved on return by itself; without std::move the report
    // would be copied.
    return std::move(healed.report);
}

void PerformanceOptimizationViewModel::finishScan(const std::shared_ptr<ScanRun>& run,
                                                  const BTMSnapshot& snapshot) {
    // The fetch takes time, and a scan cancelled or replaced meanwhile must not overwrite the
    // current report.
    if (isStale(*run))
        return;
    report_ = postProcess(run->merged, snapshot);
    publish(PerformanceViewModelField::report);
    // Gathered from the post-processed report, since tasks rebuilt there have new ids and the
    // merged report's ids would no longer match.
    std::set<platform::Uuid> selected;
    for (const auto& task : report_.allTasks()) {
        if (task.isSelected())
            selected.insert(task.id());
    }
    setSelection(std::move(selected));
    currentDisplayPath_.clear();
    publish(PerformanceViewModelField::currentDisplayPath);
    scanTask_.reset();
    setState(PerformanceOptimizationState::review());
    publish(PerformanceViewModelField::everything);
}

void PerformanceOptimizationViewModel::applyScanFailure(const ScanRun& run, bool cancellation,
                                                        const std::string& description) {
    // Tests the generation alone, not isStale: a current run whose handle was cancelled must still
    // get through to leave the scanning state.
    if (run.generation != scanGeneration_)
        return;
    currentDisplayPath_.clear();
    publish(PerformanceViewModelField::currentDisplayPath);
    scanTask_.reset();
    // The phases merged so far are not copied into report_ on cancellation.
    if (cancellation) {
        setState(PerformanceOptimizationState::review());
        publish(PerformanceViewModelField::everything);
    } else {
        setState(PerformanceOptimizationState::failed(description));
    }
}

void PerformanceOptimizationViewModel::post(std::function<void()> work) {
    scheduler_->postToMain(std::move(work));
}

void PerformanceOptimizationViewModel::showScanProgress(const std::string& text) {
    currentDisplayPath_ = shortDisplayPath(text);
    publish(PerformanceViewModelField::currentDisplayPath);
}

void PerformanceOptimizationViewModel::cancelScan() {
    // Callbacks still under way now drop out without touching the state, so the cleanup and the
    // move to review happen here.
    ++scanGeneration_;
    if (scanTask_)
        scanTask_->cancel();
    // Read before the calls below, so the later test doesn't depend on what they leave in the
    // flag.
    const bool diagnosticWasRunning = isRunningHelperDiagnostic_;
    resetExecution();
    scanTask_.reset();
    cancelHelperDiagnostic();
    // The interrupted check told nothing: the strip goes back to what was last known.
    if (diagnosticWasRunning && snapshotBeforeDiagnostic_) {
        setHelperSnapshot(*snapshotBeforeDiagnostic_);
        snapshotBeforeDiagnostic_.reset();
    }
    currentDisplayPath_.clear();
    publish(PerformanceViewModelField::currentDisplayPath);
    setState(PerformanceOptimizationState::review());
    publish(PerformanceViewModelField::everything);
}

void PerformanceOptimizationViewModel::resetToIdle() {
    // Makes pending callbacks stale as in cancelScan, but the results are dropped too and the
    // state ends at idle.
    ++scanGeneration_;
    if (scanTask_)
        scanTask_->cancel();
    scanTask_.reset();
    clearScanResults();
    setState(PerformanceOptimizationState::idle());
}

}  // namespace brivane
