// Carries out a removal plan: journals the run's start, measures free space, removes the
// planned items several at a time, each checked again in a fixed safety order at the
// last moment, measures again, and journals the summary. Nothing is removed without its
// attempt recorded in the journal first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "junk/journal/junk_removal_audit_event.h"
#include "junk/journal/junk_removal_audit_sink.h"
#include "junk/model/junk_removal_execution_report.h"
#include "junk/removal/junk_removal_executor_environment.h"
#include "platform/core/uuid.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

class JunkRemovalExecutor {
  public:
    static constexpr int kDefaultMaxInFlight = 6;
    static constexpr std::int64_t kCriticalTierBytes = 1'073'741'824;
    static constexpr std::chrono::nanoseconds kDryRunPause{5'000'000};

    // Called once per item, before it is examined, from the thread removing it: items
    // run at once, so indices arrive out of order.
    using Progress = std::function<void(std::size_t index, const JunkRemovalPlanItem& item)>;

    JunkRemovalExecutor() = delete;

    // Never fails. A set token stops further items from starting; those running finish.
    static JunkRemovalExecutionReport run(const JunkRemovalPlan& plan, std::string_view origin,
                                          RemovalMode mode, RunningAppStance stance,
                                          int maxInFlight,
                                          const std::shared_ptr<ScanCancellationToken>& token,
                                          const JunkRemovalExecutorEnvironment& environment,
                                          const Progress& progress = {},
                                          std::chrono::nanoseconds dryRunPause = kDryRunPause);

    // One item in the safety order. No value only when cancellation cut a dry run's
    // pause short.
    static std::optional<JunkRemovalExecutionItem> executeItem(
        std::size_t position, const JunkRemovalPlanItem& item, const platform::Uuid& runID,
        std::string_view origin, RemovalMode mode, RunningAppStance stance,
        const JunkRemovalExecutorEnvironment& environment, JunkRemovalAuditSink& sink,
        const Progress& progress, const std::function<bool()>& isCancelled = {},
        std::chrono::nanoseconds dryRunPause = kDryRunPause);

    // The folder of the first planned item, or the home folder for an empty plan.
    static platform::FileURL capacityMeasurementURL(const JunkRemovalPlan& plan);
    static JunkRemovalCapacityMeasurement::Scope capacityScope(
        const JunkRemovalPlan& plan, const JunkRemovalExecutorEnvironment& environment);
    // Critical from 1 GiB, standard for a folder, batched for the rest.
    static JunkRemovalAuditDurabilityTier durabilityTier(std::int64_t estimatedBytes,
                                                         bool isDirectory);
};

}  // namespace brivane
