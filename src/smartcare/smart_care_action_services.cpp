/*
 * Supplies the default services behind the clean actions: an executor that reports every
 * performance task as failed, a mutex-guarded store of tasks looked up by id, and the live set
 * with its recorder and clutter folder.
 */
#include "smartcare/smart_care_action_services.h"

#include "junk/diagnostics/junk_diagnostics_recorder.h"
#include "platform/core/locations.h"
#include "platform/text/localization.h"

namespace brivane {

PerformanceTaskOutcome UnavailablePerformanceTaskExecutor::execute(
    const PerformanceTask&, ExecutionMode, const std::shared_ptr<ScanCancellationToken>&) {
    return {PerformanceExecutionOutcome::failed,
            platform::L("smart_care.performance.executor_unavailable",
                        "This task cannot run on this system.")};
}

void PerformanceTaskRegistry::replace(const std::vector<PerformanceTask>& tasks) {
    std::lock_guard lock(mutex_);
    tasks_.clear();
    for (const auto& task : tasks) {
        // The first task wins when two share an id, since emplace leaves an existing key alone.
        tasks_.emplace(task.id().string(), task);
    }
}

std::optional<PerformanceTask> PerformanceTaskRegistry::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = tasks_.find(id);
    if (found == tasks_.end())
        return std::nullopt;
    // The copy is made while the lock is held, so a later replace cannot pull the task away from
    // the caller.
    return found->second;
}

std::shared_ptr<const SmartCareActionServices> SmartCareActionServices::live() {
    auto services = std::make_shared<SmartCareActionServices>();
    services->junkRecorder = []() -> JunkDiagnosticsRecorder& {
        return JunkDiagnosticsRecorder::shared();
    };
    services->clutterScope = [] { return platform::homeDirectory() + "/Downloads"; };
    return services;
}

}  // namespace brivane
