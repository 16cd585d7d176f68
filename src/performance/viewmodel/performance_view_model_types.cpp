/*
 * Backs the small value types the Performance screens are drawn from, and the slot through which a
 * running memory release can be stopped. A finished task's outcome becomes a row state, and a
 * batch's rows are then folded into the summary counts. The release controller stores the caller's
 * token before it calls the runner and drops it when the call ends, so another thread can cancel
 * while `run` is blocked. That slot is the only state shared between threads here, and one mutex
 * guards it.
 */
#include "performance/viewmodel/performance_view_model_types.h"

#include <algorithm>

namespace brivane {

bool PerformanceOptimizationState::operator==(const PerformanceOptimizationState& other) const {
    if (kind != other.kind)
        return false;
    if (kind == Case::scanning)
        return activePhase == other.activePhase;
    if (kind == Case::failed)
        return failure == other.failure;
    return true;
}

std::string_view rawValue(PerformanceOptimizationScreen screen) {
    switch (screen) {
        case PerformanceOptimizationScreen::idle:
            return "idle";
        case PerformanceOptimizationScreen::scanning:
            return "scanning";
        case PerformanceOptimizationScreen::review:
            return "review";
        case PerformanceOptimizationScreen::detail:
            return "detail";
        case PerformanceOptimizationScreen::execution:
            return "execution";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a new one.
    return "idle";
}

std::optional<PerformanceOptimizationScreen> performanceOptimizationScreenFromRawValue(
    std::string_view raw) {
    // Searching through `rawValue` keeps the texts in one place, but a new enumerator must be
    // added to this list too or its text gives no value. The match is exact, so "Idle" finds
    // nothing.
    for (auto screen :
         {PerformanceOptimizationScreen::idle, PerformanceOptimizationScreen::scanning,
          PerformanceOptimizationScreen::review, PerformanceOptimizationScreen::detail,
          PerformanceOptimizationScreen::execution}) {
        if (rawValue(screen) == raw)
            return screen;
    }
    return std::nullopt;
}

PerformanceExecutionRowProgress::State rowStateForOutcome(PerformanceExecutionOutcome outcome) {
    using State = PerformanceExecutionRowProgress::State;
    switch (outcome) {
        case PerformanceExecutionOutcome::executed:
            return State::succeeded;
        case PerformanceExecutionOutcome::partiallyExecuted:
            return State::partial;
        case PerformanceExecutionOutcome::wouldExecute:
            return State::rehearsed;
        // An outcome added later reads as failed until it gets a case of its own.
        default:
            return State::failed;
    }
}

int PerformanceExecutionPresentation::count(PerformanceExecutionRowProgress::State state) const {
    return static_cast<int>(std::count_if(taskProgresses.begin(), taskProgresses.end(),
                                          [state](const auto& row) { return row.state == state; }));
}

PerformanceMaintenanceCompletionSummary PerformanceMaintenanceCompletionSummary::fromRows(
    const std::vector<PerformanceExecutionRowProgress>& rows, platform::WallTime finishedAt) {
    using State = PerformanceExecutionRowProgress::State;
    PerformanceMaintenanceCompletionSummary summary;
    summary.finishedAt = finishedAt;
    // Each row raises at most one count, so the counts may add up to less than the number of rows.
    // Rows succeeded, rehearsed and running give one executed and one failed; three rehearsed rows
    // leave every count at zero, and `hasFailures()` is then true because nothing was executed.
    for (const auto& row : rows) {
        switch (row.state) {
            case State::succeeded:
                ++summary.executedCount;
                break;
            case State::partial:
                ++summary.partialCount;
                break;
            case State::cancelled:
                ++summary.cancelledCount;
                break;
            // Rehearsed rows changed nothing: neither done nor failed.
            case State::rehearsed:
                break;
            // A row the batch never reported on did not succeed either.
            case State::failed:
            case State::pending:
            case State::running:
                ++summary.failedCount;
                break;
        }
    }
    return summary;
}

PerformanceRAMReleaseOperationReport PerformanceRAMReleaseExecutionController::run(
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
    const PerformanceRAMReleaseProgressCallback& progress) {
    {
        // There is one slot: a second run that starts before the first ends takes it over, and
        // `cancelActive` then reaches only the newer token.
        std::lock_guard guard(lock_);
        activeToken_ = token;
    }
    // Declared before the runner is checked, so the slot is cleared on a normal return, on the
    // throw below and on anything the runner throws.
    struct Clear {
        PerformanceRAMReleaseExecutionController* owner;
        const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token;
        ~Clear() { owner->clearActiveToken(token); }
    } clear{this, token};
    if (!runner_)
        throw Error("No memory release runner");
    return runner_(token, progress);
}

void PerformanceRAMReleaseExecutionController::clearActiveToken(
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token) {
    std::lock_guard guard(lock_);
    // If run B replaced run A's token, the end of A must leave B's in place, or B could no longer
    // be cancelled.
    if (activeToken_ == token)
        activeToken_.reset();
}

void PerformanceRAMReleaseExecutionController::cancelActive() {
    // The copy keeps the token alive if the run ends between the unlock and the cancel. With no
    // run active, nothing happens.
    std::shared_ptr<PerformanceRAMReleaseCancellationToken> token;
    {
        std::lock_guard guard(lock_);
        token = activeToken_;
    }
    if (token)
        token->cancel();
}

std::shared_ptr<PerformanceRAMReleaseCancellationToken>
PerformanceRAMReleaseExecutionController::activeToken() const {
    std::lock_guard guard(lock_);
    return activeToken_;
}

}  // namespace brivane
