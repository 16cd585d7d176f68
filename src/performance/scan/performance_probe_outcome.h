// The result of one probe run under a deadline: a value, no value, or the deadline
// passed first. Probes report this instead of throwing.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace brivane {

enum class PerformanceProbeOutcomeKind {
    success,      // finished in time with a value
    unavailable,  // finished in time without one
    timedOut,     // the deadline passed first
};

// "success", "unavailable" or "timedOut".
std::string_view performanceProbeOutcomeKindName(PerformanceProbeOutcomeKind kind);

template <class Value>
class PerformanceProbeOutcome {
  public:
    static PerformanceProbeOutcome success(Value value) {
        return PerformanceProbeOutcome(PerformanceProbeOutcomeKind::success, std::move(value));
    }
    static PerformanceProbeOutcome unavailable() {
        return PerformanceProbeOutcome(PerformanceProbeOutcomeKind::unavailable, std::nullopt);
    }
    static PerformanceProbeOutcome timedOut() {
        return PerformanceProbeOutcome(PerformanceProbeOutcomeKind::timedOut, std::nullopt);
    }

    PerformanceProbeOutcomeKind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == PerformanceProbeOutcomeKind::success; }
    bool isUnavailable() const { return kind_ == PerformanceProbeOutcomeKind::unavailable; }
    bool isTimedOut() const { return kind_ == PerformanceProbeOutcomeKind::timedOut; }
    // Holds the value for `success` only.
    const std::optional<Value>& value() const { return value_; }

    bool operator==(const PerformanceProbeOutcome&) const = default;

  private:
    PerformanceProbeOutcome(PerformanceProbeOutcomeKind kind, std::optional<Value> value)
        : kind_(kind), value_(std::move(value)) {}

    PerformanceProbeOutcomeKind kind_;
    std::optional<Value> value_;
};

}  // namespace brivane
