// What the Smart Care clean actions act through: the junk removal executor and its
// journal, the simulator-runtime clean-up, the performance task executor, the Trash and
// the dry-run switch. The live set uses the real ones; a test swaps any of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/performance_execution_outcome.h"
#include "helper/model/performance_task.h"
#include "junk/removal/junk_removal_executor_environment.h"
#include "platform/fs/trash.h"
#include "scan/execution_mode.h"
#include "scan/scan_cancellation_token.h"

namespace brivane {

class JunkDiagnosticsRecorder;

struct SimulatorRuntimeRemovalSummary {
    std::int64_t deletedCount = 0;
    std::int64_t estimatedFreedBytes = 0;
    std::optional<std::int64_t> measuredFreedBytes;
};

// Deletes Xcode simulator runtimes by identifier (the developer tools' own removal).
class SimulatorRuntimeRemover {
  public:
    virtual ~SimulatorRuntimeRemover() = default;
    virtual SimulatorRuntimeRemovalSummary deleteRuntimes(
        const std::vector<std::string>& identifiers, bool dryRun,
        std::chrono::seconds perCommandTimeout, std::chrono::seconds listingTimeout) = 0;
};

// Where the developer tools do not exist: nothing is deleted, and nothing is claimed.
class UnavailableSimulatorRuntimeRemover final : public SimulatorRuntimeRemover {
  public:
    SimulatorRuntimeRemovalSummary deleteRuntimes(const std::vector<std::string>&, bool,
                                                  std::chrono::seconds,
                                                  std::chrono::seconds) override {
        return {};
    }
};

struct PerformanceTaskOutcome {
    PerformanceExecutionOutcome outcome = PerformanceExecutionOutcome::failed;
    std::optional<std::string> message;
};

// Runs one performance task for real (or as a dry run) and says how it went. Blocks;
// called off the main thread.
class PerformanceTaskExecutor {
  public:
    virtual ~PerformanceTaskExecutor() = default;
    virtual PerformanceTaskOutcome execute(const PerformanceTask& task, ExecutionMode mode,
                                           const std::shared_ptr<ScanCancellationToken>& token) = 0;
};

// Until an executor is wired in, every task fails plainly rather than being shown done.
class UnavailablePerformanceTaskExecutor final : public PerformanceTaskExecutor {
  public:
    PerformanceTaskOutcome execute(const PerformanceTask&, ExecutionMode,
                                   const std::shared_ptr<ScanCancellationToken>&) override;
};

// The performance tasks the last Smart Care performance scan found, by id, so the clean
// step runs the very tasks the user reviewed. Any thread.
class PerformanceTaskRegistry {
  public:
    void replace(const std::vector<PerformanceTask>& tasks);
    std::optional<PerformanceTask> find(const std::string& id) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, PerformanceTask> tasks_;
};

// The semantic marks the adapters put on their findings.
inline constexpr const char* kPerformanceTaskSemanticCategory = "smartcare.performance.task";
inline constexpr const char* kClutterFileSemanticCategory = "smartcare.clutter.file";

struct SmartCareActionServices {
    std::function<bool()> isDryRun = [] { return brivane::isDryRun(); };
    std::shared_ptr<SimulatorRuntimeRemover> simulatorRuntimes =
        std::make_shared<UnavailableSimulatorRuntimeRemover>();
    std::function<const JunkRemovalExecutorEnvironment&()> junkEnvironment =
        &JunkRemovalExecutorEnvironment::live;
    std::function<JunkDiagnosticsRecorder&()> junkRecorder;
    std::shared_ptr<PerformanceTaskExecutor> performanceExecutor =
        std::make_shared<UnavailablePerformanceTaskExecutor>();
    std::shared_ptr<PerformanceTaskRegistry> performanceTasks =
        std::make_shared<PerformanceTaskRegistry>();
    // Moves the file at the path only while it is still the entry `checked` describes.
    std::function<platform::TrashResult(const std::string& path,
                                        const platform::ExpectedEntry& checked)>
        moveToTrash = [](const std::string& path, const platform::ExpectedEntry& checked) {
            return platform::moveToTrash(path, checked);
        };
    // The folder the clutter scan covers; a file outside it is never moved.
    std::function<std::string()> clutterScope;
    std::chrono::nanoseconds clutterDryRunPause{5'000'000};
    std::chrono::nanoseconds junkDryRunPause{5'000'000};

    // The real ones; the clutter scope is the home's Downloads folder.
    static std::shared_ptr<const SmartCareActionServices> live();
};

}  // namespace brivane
