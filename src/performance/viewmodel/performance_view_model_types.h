// The values that describe where the Performance module stands: its state, the screen
// it shows, the open category, a confirmation waiting for the user, the execution
// screen's model and the summary of the last maintenance batch.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_execution_report.h"
#include "helper/model/performance_scan_phase.h"
#include "helper/model/performance_task.h"
#include "performance/memory/performance_ram_release_chunk.h"
#include "performance/memory/performance_ram_release_product_gate.h"
#include "performance/memory/performance_ram_release_progress.h"
#include "platform/core/clock.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceOptimizationState {
    enum class Case : std::uint8_t { scanning, failed, idle, preparing, review, cancelled };

    Case kind = Case::idle;
    // Only for scanning.
    PerformanceScanPhase activePhase = PerformanceScanPhase::systemProbe;
    // Only for failed: the error's description.
    std::string failure;

    static PerformanceOptimizationState scanning(PerformanceScanPhase phase) {
        return {Case::scanning, phase, {}};
    }
    static PerformanceOptimizationState failed(std::string text) {
        return {Case::failed, PerformanceScanPhase::systemProbe, std::move(text)};
    }
    static PerformanceOptimizationState idle() { return {Case::idle, {}, {}}; }
    static PerformanceOptimizationState preparing() { return {Case::preparing, {}, {}}; }
    static PerformanceOptimizationState review() { return {Case::review, {}, {}}; }

    bool is(Case c) const { return kind == c; }
    // Payloads count only for the cases that carry them.
    bool operator==(const PerformanceOptimizationState& other) const;
};

enum class PerformanceOptimizationScreen : std::uint8_t {
    idle,
    scanning,
    review,
    detail,
    execution
};
std::string_view rawValue(PerformanceOptimizationScreen screen);
std::optional<PerformanceOptimizationScreen> performanceOptimizationScreenFromRawValue(
    std::string_view raw);

enum class PerformanceDetailCategory : std::uint8_t { maintenance, loginItems, backgroundItems };

struct PerformanceExecutionConfirmation {
    platform::Uuid id = platform::Uuid::random();
    PerformanceDetailCategory category = PerformanceDetailCategory::maintenance;
    std::vector<PerformanceTask> tasks;
    // Asked in a dry run: the question says nothing will change, and its button starts the
    // dry run.
    bool dryRun = false;

    bool operator==(const PerformanceExecutionConfirmation&) const = default;
};

struct PerformanceExecutionRowProgress {
    enum class State : std::uint8_t {
        failed,
        pending,
        running,
        succeeded,
        cancelled,
        // Ran, but only part of the change took hold: neither a success nor a failure.
        partial,
        // A dry run's plan: nothing was changed, and nothing failed.
        rehearsed,
    };

    platform::Uuid id;
    std::string title;
    PerformanceTaskKind kind = PerformanceTaskKind::releaseRAM;
    State state = State::pending;
    // For failed and partial: what the result said, trimmed; none when nothing is left.
    std::optional<std::string> reason;

    bool operator==(const PerformanceExecutionRowProgress&) const = default;
};

// How a finished task's row reads: only `executed` succeeds; a partly executed task is
// partial; a dry run's plan is rehearsed; everything else (reverted, denied, blocked,
// unconfirmed, ...) failed.
PerformanceExecutionRowProgress::State rowStateForOutcome(PerformanceExecutionOutcome outcome);

struct PerformanceExecutionPresentation {
    enum class Phase : std::uint8_t { running, completed };

    platform::Uuid id = platform::Uuid::random();
    PerformanceDetailCategory category = PerformanceDetailCategory::maintenance;
    std::vector<PerformanceTask> tasks;
    platform::WallTime startedAt{};
    std::vector<PerformanceExecutionRowProgress> taskProgresses;
    std::optional<platform::WallTime> finishedAt;
    Phase phase = Phase::running;
    std::optional<PerformanceExecutionReport> report;
    std::optional<PerformanceRAMReleaseProgress> ramProgress;

    // Counts of the rows by state.
    int count(PerformanceExecutionRowProgress::State state) const;
};

struct PerformanceMaintenanceCompletionSummary {
    int executedCount = 0;
    int failedCount = 0;
    int cancelledCount = 0;
    // Tasks that only partly took effect.
    int partialCount = 0;
    platform::WallTime finishedAt{};

    // Counted from the rows: a row that did not fully succeed is never a success.
    static PerformanceMaintenanceCompletionSummary fromRows(
        const std::vector<PerformanceExecutionRowProgress>& rows, platform::WallTime finishedAt);

    // The completion chip warns unless at least one task ran and every one fully did.
    bool hasFailures() const {
        return failedCount != 0 || cancelledCount != 0 || partialCount != 0 || executedCount < 1;
    }

    bool operator==(const PerformanceMaintenanceCompletionSummary&) const = default;
};

enum class PerformanceSortOrder : std::uint8_t { name };
inline constexpr PerformanceSortOrder kAllPerformanceSortOrders[] = {PerformanceSortOrder::name};

// Holds the token of the memory release that runs now, so the view model can stop it.
// The lock guards only the pointer: it is never held while the release runs or while a
// token's own lock is taken.
class PerformanceRAMReleaseExecutionController {
  public:
    explicit PerformanceRAMReleaseExecutionController(PerformanceRAMReleaseRunner runner = {})
        : runner_(std::move(runner)) {}

    PerformanceRAMReleaseOperationReport run(
        const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
        const PerformanceRAMReleaseProgressCallback& progress);
    // Clears the active token only when it is this very token.
    void clearActiveToken(const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token);
    void cancelActive();
    std::shared_ptr<PerformanceRAMReleaseCancellationToken> activeToken() const;

  private:
    PerformanceRAMReleaseRunner runner_;
    mutable std::mutex lock_;
    std::shared_ptr<PerformanceRAMReleaseCancellationToken> activeToken_;
};

}  // namespace brivane
