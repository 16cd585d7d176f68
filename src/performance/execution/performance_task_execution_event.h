// What a live batch reports about each task, in order: started then finished, or only
// skipped once the batch was cancelled.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "helper/model/performance_dry_run_result.h"
#include "platform/core/uuid.h"

namespace brivane {

struct PerformanceTaskExecutionEvent {
    enum class Case { started, finished, skipped };

    Case kind = Case::started;
    platform::Uuid taskID{};
    // Only for finished: the same value that goes into the report.
    std::optional<PerformanceDryRunResult> result{};

    static PerformanceTaskExecutionEvent started(platform::Uuid taskID) {
        return {Case::started, taskID, std::nullopt};
    }
    static PerformanceTaskExecutionEvent finished(platform::Uuid taskID,
                                                  PerformanceDryRunResult result) {
        return {Case::finished, taskID, std::move(result)};
    }
    static PerformanceTaskExecutionEvent skipped(platform::Uuid taskID) {
        return {Case::skipped, taskID, std::nullopt};
    }

    bool operator==(const PerformanceTaskExecutionEvent&) const = default;
};

using PerformanceTaskExecutionEventCallback =
    std::function<void(const PerformanceTaskExecutionEvent&)>;

}  // namespace brivane
