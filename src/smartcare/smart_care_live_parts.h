// The real update sources and the real performance execution behind Smart Care's two
// seams: updates come from the application update checkers, and a reviewed performance
// task runs through the execution coordinator, which reports what really happened.
#pragma once

#include <memory>

#include "performance/execution/performance_execution_coordinator.h"
#include "smartcare/smart_care_action_services.h"
#include "smartcare/smart_care_scan_engines.h"

namespace brivane {

class StandardApplicationUpdateChecker final : public ApplicationUpdateChecker {
  public:
    SmartCareUpdateCheck check(const std::vector<ApplicationModel>& applications,
                               const ScanProgress& progress) override;
};

class CoordinatorPerformanceTaskExecutor final : public PerformanceTaskExecutor {
  public:
    // The performance feature's own stores, the installed helper and the closed memory
    // gate, as the performance screens use them.
    CoordinatorPerformanceTaskExecutor();
    explicit CoordinatorPerformanceTaskExecutor(PerformanceExecutionCoordinator coordinator);

    // A dry run plans and reports; a live one runs what the task's decision allows
    // without a further confirmation, and nothing else.
    PerformanceTaskOutcome execute(const PerformanceTask& task, ExecutionMode mode,
                                   const std::shared_ptr<ScanCancellationToken>& token) override;

  private:
    PerformanceExecutionCoordinator coordinator_;
};

}  // namespace brivane
