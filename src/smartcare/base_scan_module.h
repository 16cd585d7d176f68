// One Smart Care module: it runs its engine off the main thread under a time-out with a
// grace period and a cancellation token, publishes its status and findings, and runs its
// clean action on what the user kept selected with a progress pump. The four modules are
// configured instances of this class.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/signal.h"
#include "platform/dispatch/scheduler.h"
#include "scan/path_ring_buffer.h"
#include "scan/scan_cancellation_token.h"
#include "scan/scan_engine_result.h"
#include "scan/scan_task.h"
#include "shared/async_task.h"
#include "smartcare/cleaning_records.h"
#include "smartcare/smart_care_action_runner.h"
#include "smartcare/smart_care_state.h"

namespace brivane {

struct SmartCareColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const SmartCareColor&) const = default;
};

inline constexpr std::chrono::seconds kScanGracePeriod{30};
inline constexpr std::chrono::milliseconds kProgressPumpInterval{33};

// Whether a result holds anything the module's action can process.
bool hasActionableItems(const std::string& moduleID, const ScanEngineResult& result);

class BaseScanModule : public std::enable_shared_from_this<BaseScanModule> {
  public:
    struct Configuration {
        std::string id;
        std::string name;
        std::string iconName;
        SmartCareColor themeColor;
        std::shared_ptr<ScanEngine> engine;
        std::chrono::nanoseconds scanTimeout{};
        SmartCareModuleAction action;
        std::shared_ptr<const SmartCareActionServices> services;
        platform::Scheduler* scheduler = &platform::Scheduler::live();
        std::shared_ptr<PathRingBuffer> pathRing = PathRingBuffer::shared();
        std::chrono::nanoseconds gracePeriod = kScanGracePeriod;
    };

    explicit BaseScanModule(Configuration configuration);
    virtual ~BaseScanModule() = default;
    BaseScanModule(const BaseScanModule&) = delete;
    BaseScanModule& operator=(const BaseScanModule&) = delete;

    const std::string& id() const { return config_.id; }
    const std::string& name() const { return config_.name; }
    const std::string& iconName() const { return config_.iconName; }
    const SmartCareColor& themeColor() const { return config_.themeColor; }
    std::chrono::nanoseconds scanTimeout() const { return config_.scanTimeout; }
    const SmartCareModuleAction& action() const { return config_.action; }
    platform::Scheduler& scheduler() const { return *config_.scheduler; }

    // Published: sent before each change, on the main thread.
    platform::Signal<>& objectWillChange() { return objectWillChange_; }
    const ModuleStatus& status() const { return status_; }
    bool isSelectedForClean() const { return isSelectedForClean_; }
    const std::optional<ScanEngineResult>& scanResult() const { return scanResult_; }
    const CleaningProgress& cleaningProgress() const { return cleaningProgress_; }
    const std::vector<CleaningLogEntry>& cleaningLog() const { return cleaningLog_; }
    void setStatus(ModuleStatus status);
    void setSelectedForClean(bool selected);
    void setScanResult(std::optional<ScanEngineResult> result);
    void setCleaningProgress(CleaningProgress progress);
    void setCleaningLog(std::vector<CleaningLogEntry> log);

    bool wasUserCancelled() const { return wasUserCancelled_; }
    void setWasUserCancelled(bool value) { wasUserCancelled_ = value; }
    std::uint64_t scanEpoch() const { return scanEpoch_; }
    std::shared_ptr<ScanCancellationToken> activeScanToken() const;
    const std::shared_ptr<ScanCancellationToken>& activeActionToken() const {
        return activeActionToken_;
    }

    // Returns when the engine answered, the time-out and grace passed, or the outcome was
    // stale; fails with CancellationError after a cancel, else with the engine's error or
    // ScanTimeoutError.
    Async<void> startScan();
    Async<SmartCareRunResult> runSelectedAction(RunningAppStance stance);
    void cancelOngoingScan();
    void cancelOngoingAction();
    // Drops whatever scan is in flight and stops its engine.
    void invalidateInFlightScan();

  private:
    template <class T>
    void publish(T& field, T value) {
        objectWillChange_.send();
        field = std::move(value);
    }
    void clearActiveScanToken(const std::shared_ptr<ScanCancellationToken>& token);
    void applyResult(ScanEngineResult result);

    Configuration config_;
    platform::Signal<> objectWillChange_;
    ModuleStatus status_ = ModuleStatus::pending();
    bool isSelectedForClean_ = true;
    std::optional<ScanEngineResult> scanResult_;
    CleaningProgress cleaningProgress_ = CleaningProgress::idle();
    std::vector<CleaningLogEntry> cleaningLog_;
    mutable std::mutex activeScanTokenLock_;
    std::shared_ptr<ScanCancellationToken> activeScanToken_;
    std::shared_ptr<ScanCancellationToken> activeActionToken_;
    bool wasUserCancelled_ = false;
    std::uint64_t scanEpoch_ = 0;
};

}  // namespace brivane
