// Whether a memory release may start now, and with which plan: the memory snapshot
// must be readable, show enough reclaimable memory and no excess pressure, and the last
// successful release must be past its cool-down. Normalises the requested plan.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "performance/memory/performance_ram_release_plan.h"
#include "performance/scan/performance_memory_pressure_snapshot.h"
#include "platform/core/clock.h"

namespace brivane {

struct PerformanceRAMReleasePreflightInput {
    platform::WallTime now{};
    std::optional<PerformanceMemoryPressureSnapshot> memoryPressure{};
    std::optional<platform::WallTime> lastRunAt{};
};

class PerformanceRAMReleasePreflightDecision {
  public:
    static PerformanceRAMReleasePreflightDecision allowed(PerformanceRAMReleasePlan plan) {
        return PerformanceRAMReleasePreflightDecision(std::move(plan));
    }
    static PerformanceRAMReleasePreflightDecision blocked(std::string reason) {
        return PerformanceRAMReleasePreflightDecision(std::move(reason));
    }

    bool isAllowed() const { return std::holds_alternative<PerformanceRAMReleasePlan>(value_); }
    // The effective plan of an allowed decision.
    const PerformanceRAMReleasePlan* plan() const {
        return std::get_if<PerformanceRAMReleasePlan>(&value_);
    }
    // The localized reason of a blocked decision.
    const std::string* reason() const { return std::get_if<std::string>(&value_); }

    bool operator==(const PerformanceRAMReleasePreflightDecision&) const = default;

  private:
    explicit PerformanceRAMReleasePreflightDecision(
        std::variant<PerformanceRAMReleasePlan, std::string> value)
        : value_(std::move(value)) {}

    std::variant<PerformanceRAMReleasePlan, std::string> value_;
};

struct PerformanceRAMReleasePreflight {
    PerformanceRAMReleasePlan requestedPlan{};

    // The requested plan with every field brought into range (see the source).
    PerformanceRAMReleasePlan effectivePlan() const;
    // No side effects beyond the text lookup.
    PerformanceRAMReleasePreflightDecision evaluate(
        const PerformanceRAMReleasePreflightInput& input) const;

    static std::string unreadablePressureText();
    static std::string lowReclaimableText();
    static std::string highPressureText();
    static std::string cooldownText();
};

}  // namespace brivane

template <>
struct std::hash<brivane::PerformanceRAMReleasePreflightDecision> {
    std::size_t operator()(
        const brivane::PerformanceRAMReleasePreflightDecision& decision) const noexcept;
};
