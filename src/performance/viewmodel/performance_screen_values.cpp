#include "performance/viewmodel/performance_screen_values.h"

#include <algorithm>
#include <chrono>

#include "performance/viewmodel/performance_texts.h"
#include "platform/text/format_string.h"
#include "platform/text/localization.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

using platform::L;
using platform::Lf;
using Phase = PerformanceExecutionPresentation::Phase;
using Outcome = PerformanceExecutionOutcome;

constexpr std::size_t kArtifactLineLimit = 5;

bool executedFirst(const PerformanceExecutionPresentation& presentation,
                   std::optional<PerformanceDryRunResult>& result) {
    result = firstResult(presentation);
    return presentation.phase == Phase::completed && result &&
           result->outcome() == Outcome::executed;
}

bool reportsCapacity(const PerformanceDryRunResult& result) {
    const auto action = result.plan().action();
    return action == PerformanceActionKind::releaseMemory ||
           action == PerformanceActionKind::releasePurgeableSpace;
}

std::string joinedStatus(const std::vector<std::string>& segments) {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            text += " \u00B7 ";
        text += segments[i];
    }
    return text;
}

}  // namespace

std::optional<PerformanceDryRunResult> firstResult(
    const PerformanceExecutionPresentation& presentation) {
    if (!presentation.report || presentation.report->results.empty())
        return std::nullopt;
    return presentation.report->results.front();
}

std::string runningCaption(const PerformanceExecutionPresentation& presentation) {
    switch (presentation.category) {
        case PerformanceDetailCategory::loginItems:
            return L("performance.execution.running.login_items_caption",
                     "Brivane is removing login items via System Events");
        case PerformanceDetailCategory::backgroundItems:
            return L("performance.execution.running.background_items_caption",
                     "Brivane is backing up plists and unloading background items");
        case PerformanceDetailCategory::maintenance:
            break;
    }
    if (!presentation.tasks.empty() &&
        presentation.tasks.front().kind() == PerformanceTaskKind::releaseRAM)
        return L("performance.execution.running.ram_caption",
                 "Brivane is freeing available RAM through macOS memory recovery");
    return L("performance.execution.running.maintenance_caption",
             "Brivane is running the selected system maintenance tasks");
}

std::string singleTaskHeadline(const PerformanceExecutionPresentation& presentation) {
    if (presentation.phase == Phase::running)
        return liveSubtitle(presentation);
    std::optional<PerformanceDryRunResult> result;
    if (executedFirst(presentation, result)) {
        if (reportsCapacity(*result))
            return result->message();
        if (!presentation.tasks.empty())
            return completionHeadline(presentation.tasks.front().kind());
    }
    return completionSubtitle(presentation);
}

std::optional<std::string> singleTaskExplainer(
    const PerformanceExecutionPresentation& presentation) {
    std::optional<PerformanceDryRunResult> result;
    if (!executedFirst(presentation, result) || presentation.tasks.empty())
        return std::nullopt;
    return completionExplainer(presentation.tasks.front().kind());
}

std::vector<std::string> artifactLines(const PerformanceExecutionPresentation& presentation) {
    std::optional<PerformanceDryRunResult> result;
    if (!executedFirst(presentation, result))
        return {};
    const std::string message = platform::trimmingWhitespace(result->message());
    if (message.empty() || reportsCapacity(*result))
        return {};
    // Every line break the platform knows: LF, VT, FF, CR, NEL, LS, PS.
    std::string normalised;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            normalised += '\n';
        } else if (c == 0xC2 && i + 1 < message.size() &&
                   static_cast<unsigned char>(message[i + 1]) == 0x85) {
            normalised += '\n';
            ++i;
        } else if (c == 0xE2 && i + 2 < message.size() &&
                   static_cast<unsigned char>(message[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(message[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(message[i + 2]) == 0xA9)) {
            normalised += '\n';
            i += 2;
        } else {
            normalised += message[i];
        }
    }
    std::vector<std::string> pieces;
    for (std::string piece : platform::splitNonEmpty(normalised, '\n')) {
        const auto first = piece.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const auto last = piece.find_last_not_of(" \t");
        pieces.push_back(piece.substr(first, last - first + 1));
    }
    if (pieces.size() <= kArtifactLineLimit)
        return pieces;
    const auto more = static_cast<long long>(pieces.size() - kArtifactLineLimit);
    pieces.resize(kArtifactLineLimit);
    pieces.push_back(
        Lf("performance.execution.artifacts.more_count", "\u2026and %lld more items", more));
    return pieces;
}

std::optional<std::string> elapsedCaption(const PerformanceExecutionPresentation& presentation) {
    if (presentation.phase != Phase::completed || !presentation.report ||
        presentation.report->executedCount() < 1 || !presentation.finishedAt)
        return std::nullopt;
    const double seconds =
        std::chrono::duration<double>(*presentation.finishedAt - presentation.startedAt).count();
    return Lf("performance.execution.elapsed_seconds", "Elapsed %@ seconds",
              platform::formatString("%.2f", seconds));
}

std::optional<double> ramProgressFraction(const PerformanceExecutionPresentation& presentation) {
    const auto& progress = presentation.ramProgress;
    if (!progress || progress->phase != PerformanceRAMReleaseProgress::Phase::allocating ||
        progress->targetBytes == 0)
        return std::nullopt;
    const double fraction =
        static_cast<double>(progress->allocatedBytes) / static_cast<double>(progress->targetBytes);
    return std::clamp(fraction, 0.0, 1.0);
}

bool hasAttentionRows(const PerformanceExecutionPresentation& presentation) {
    using State = PerformanceExecutionRowProgress::State;
    return presentation.count(State::failed) > 0 || presentation.count(State::partial) > 0;
}

std::string compactExecutionStatus(const PerformanceExecutionReport& report) {
    if (report.results.size() == 1 && report.results[0].outcome() != Outcome::wouldExecute) {
        const auto& result = report.results[0];
        if (!result.message().empty())
            return result.message();
        switch (result.outcome()) {
            case Outcome::executed:
                return L("performance.execution.status.task_completed", "Task completed");
            case Outcome::partiallyExecuted:
                return L("performance.execution.status.task_partially_completed",
                         "Task partially completed. View details.");
            case Outcome::targetReverted:
                return L("performance.execution.status.target_reverted",
                         "The target service restored itself, so it could not be disabled "
                         "reliably.");
            default:
                return L("performance.execution.status.task_not_run", "Task not run");
        }
    }
    if (report.mode == PerformanceExecutionMode::dryRun) {
        if (report.wouldExecuteCount() < 1)
            return L("performance.execution.status.no_executable_plan",
                     "No executable plan was generated");
        return Lf("performance.execution.status.safety_plans_generated_count",
                  "%lld safety plans generated",
                  static_cast<long long>(report.wouldExecuteCount()));
    }
    const bool allDisable =
        !report.results.empty() &&
        std::all_of(report.results.begin(), report.results.end(), [](const auto& result) {
            return result.plan().action() == PerformanceActionKind::disableLaunchdItem;
        });
    std::vector<std::string> segments;
    const auto add = [&](std::size_t count, std::string_view key, std::string_view text) {
        if (count >= 1)
            segments.push_back(Lf(key, text, static_cast<long long>(count)));
    };
    if (allDisable) {
        add(report.executedCount(), "performance.execution.status.disabled_count", "Disabled %lld");
        add(report.partiallyExecutedCount(),
            "performance.execution.status.not_fully_disabled_count", "Not fully disabled %lld");
    } else {
        add(report.executedCount(), "performance.execution.status.completed_count",
            "Completed %lld");
        add(report.partiallyExecutedCount(),
            "performance.execution.status.partially_completed_count", "Partially completed %lld");
    }
    add(report.targetRevertedCount(), "performance.execution.status.target_reverted_count",
        "%lld restored by the target app");
    add(report.deniedCount(), "performance.execution.status.not_run_count", "Not run %lld");
    add(report.failedCount(), "performance.execution.status.failed_count", "Failed %lld");
    add(report.blockedCount(), "performance.execution.status.blocked_count", "Blocked %lld");
    add(report.requiresAdminCount(), "performance.execution.status.requires_authorization_count",
        "Authorization needed %lld");
    add(report.requiresConfirmationCount(),
        "performance.execution.status.requires_confirmation_count", "Confirmation needed %lld");
    if (allDisable && (report.executedCount() >= 1 || report.partiallyExecutedCount() >= 1))
        segments.push_back(L("performance.execution.status.recoverable_in_disabled_items",
                             "Recoverable in Disabled Items"));
    if (segments.empty())
        return L("performance.execution.status.none_executed", "No tasks were executed");
    return joinedStatus(segments);
}

std::string detailSelectionSummary(PerformanceDetailCategory category, int selectedCount) {
    if (category == PerformanceDetailCategory::maintenance)
        return Lf("performance.detail.selection.maintenance_count", "%lld tasks selected",
                  static_cast<long long>(selectedCount));
    return Lf("performance.detail.selection.item_count", "%lld items selected",
              static_cast<long long>(selectedCount));
}

std::optional<std::string> detailStatusLine(
    bool isExecuting, const std::optional<PerformanceExecutionReport>& latest) {
    if (isExecuting)
        return L("performance.detail.running_status", "Running...");
    if (latest)
        return compactExecutionStatus(*latest);
    return std::nullopt;
}

PerformanceLoginItemComposition loginItemComposition(const std::vector<PerformanceTask>& shown) {
    PerformanceLoginItemComposition composition;
    for (const auto& task : shown) {
        if (!task.loginItemOrigin())
            continue;
        if (std::holds_alternative<LoginItemOrigin::AppleScript>(task.loginItemOrigin()->value))
            ++composition.removable;
        else
            ++composition.manual;
    }
    return composition;
}

bool showsHelperStrip(PerformancePrivilegedHelperMonitorPhase phase, bool forced) {
    using HelperPhase = PerformancePrivilegedHelperMonitorPhase;
    if (forced)
        return true;
    return phase == HelperPhase::requiresApproval || phase == HelperPhase::invalidBundle ||
           phase == HelperPhase::unavailable || phase == HelperPhase::failed;
}

std::optional<PerformanceTask> ramCardTask(const PerformanceOptimizationReport& report) {
    if (report.quickActions.empty())
        return std::nullopt;
    return report.quickActions.front();
}

bool isRAMReleaseEnabled(const PerformanceOptimizationReport& report) {
    const auto task = ramCardTask(report);
    return task && task->availability().isAvailable();
}

std::string loginItemsCardTitle(const PerformanceOptimizationReport& report) {
    return Lf("performance.review.login_items.count_title", "You have %lld login items",
              static_cast<long long>(report.loginItems.size()));
}

std::string backgroundItemsCardTitle(int visibleCount) {
    return Lf("performance.review.background_items.count_title", "Found %lld background items",
              static_cast<long long>(visibleCount));
}

}  // namespace brivane
