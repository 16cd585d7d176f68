// Whether live memory release may run at all, and with which plan, and the runner the
// execution coordinator calls for it. A closed gate refuses every call; an open one
// runs a fresh operation per call, watching kernel pressure from that call's start, with
// the process marked as the kernel's first choice to end should memory run out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "helper/model/debug_text.h"
#include "helper/stores/performance_audit_store.h"
#include "performance/memory/performance_ram_release_cancellation_token.h"
#include "performance/memory/performance_ram_release_chunk.h"
#include "performance/memory/performance_ram_release_chunk_allocating.h"
#include "performance/memory/performance_ram_release_operation.h"
#include "performance/memory/performance_ram_release_operation_report.h"
#include "performance/memory/performance_ram_release_plan.h"
#include "performance/memory/performance_ram_release_progress.h"
#include "performance/memory/system_memory_pressure_monitor.h"
#include "platform/core/error.h"
#include "platform/process/oom_score_adjustment.h"
#include "platform/system/memory_availability.h"

namespace brivane {

class PerformanceRAMReleaseProductGateState {
  public:
    static PerformanceRAMReleaseProductGateState disabled(std::string reason) {
        return PerformanceRAMReleaseProductGateState(std::move(reason));
    }
    static PerformanceRAMReleaseProductGateState enabled(PerformanceRAMReleasePlan plan) {
        return PerformanceRAMReleaseProductGateState(plan);
    }

    bool isEnabled() const { return std::holds_alternative<PerformanceRAMReleasePlan>(value_); }
    const PerformanceRAMReleasePlan* plan() const {
        return std::get_if<PerformanceRAMReleasePlan>(&value_);
    }
    const std::string* reason() const { return std::get_if<std::string>(&value_); }

    bool operator==(const PerformanceRAMReleaseProductGateState&) const = default;

  private:
    explicit PerformanceRAMReleaseProductGateState(
        std::variant<std::string, PerformanceRAMReleasePlan> value)
        : value_(std::move(value)) {}

    std::variant<std::string, PerformanceRAMReleasePlan> value_;
};

class PerformanceRAMReleaseLiveGateError : public Error {
  public:
    static PerformanceRAMReleaseLiveGateError liveExecutionDisabled(const std::string& reason) {
        return PerformanceRAMReleaseLiveGateError(reason);
    }
    const std::string& reason() const { return reason_; }
    // liveExecutionDisabled("…"), as the value prints.
    std::string debugDescription() const {
        return "liveExecutionDisabled(" + debugQuoted(reason_) + ")";
    }

  private:
    explicit PerformanceRAMReleaseLiveGateError(const std::string& reason)
        : Error(reason), reason_(reason) {}
    std::string reason_;
};

// May throw; an open gate's runner never does.
using PerformanceRAMReleaseRunner = std::function<PerformanceRAMReleaseOperationReport(
    const std::shared_ptr<PerformanceRAMReleaseCancellationToken>& token,
    const PerformanceRAMReleaseProgressCallback& progress)>;

// What an open gate's runner uses besides the plan, replaceable by a test.
struct PerformanceRAMReleaseRunEnvironment {
    // A new monitor for each call.
    std::function<std::shared_ptr<const PerformanceRAMReleasePressureMonitoring>()> makeMonitor =
        [] { return std::make_shared<SystemMemoryPressureMonitor>(); };
    // Read at each call: the plan's target is lowered to the safe share of it.
    std::function<std::optional<platform::MemoryAvailability>()> memoryAvailability = [] {
        return platform::memoryAvailability();
    };
    // This process's out-of-memory preference, raised for the call and restored after.
    std::string oomScoreAdjustmentPath = platform::ScopedOomScoreAdjustment::kSelfPath;
    int workerCount = PerformanceRAMReleaseOperation::defaultWorkerCount();
    PerformanceRAMReleaseSleeper sleep = PerformanceRAMReleaseOperation::sleepSeconds;
};

struct PerformanceRAMReleaseProductGatePolicy {
    PerformanceRAMReleaseProductGateState state;

    // The gate is read now, once. `auditStore` only gives the time of the last
    // successful release.
    PerformanceRAMReleaseRunner makeRunner(
        const PerformanceAuditStore& auditStore,
        std::shared_ptr<PerformanceRAMReleaseChunkAllocating> allocator,
        PerformanceMemoryPressureProvider memoryPressure, PerformanceRAMReleaseClock clock,
        PerformanceRAMReleaseRunEnvironment environment = {}) const;

    // The view model's plan: a target of the larger of physical memory and 1.5 GiB,
    // lowered to the safe share of the available memory; 256 MiB chunks, 256 MiB
    // reclaimable at least, pressure at most 0.95, 120 s, 30 s cool-down, 0.18 s
    // between chunks, a 12 s hold.
    static PerformanceRAMReleasePlan defaultPlan(
        const std::optional<platform::MemoryAvailability>& memory = platform::memoryAvailability());

    // The process-wide runner of a closed gate, made on first use.
    static const PerformanceRAMReleaseRunner& disabledRunner();
    static constexpr const char* kDisabledReason =
        "RAM release live execution is disabled until product gating, UI copy, and "
        "cancellation semantics are approved.";
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRAMReleaseProductGateState> {
    std::size_t operator()(
        const brivane::PerformanceRAMReleaseProductGateState& state) const noexcept;
};
