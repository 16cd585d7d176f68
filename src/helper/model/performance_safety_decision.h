// Whether a performance task may run, and how: on its own, by hand, after a
// confirmation, with administrator rights, or not at all. The last three carry the
// reason shown to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helper/model/performance_risk_level.h"

namespace brivane {

class PerformanceSafetyDecision {
  public:
    enum class Case : std::uint8_t {
        allowAuto,
        allowManual,
        requiresConfirmation,
        requiresAdminAuthorization,
        blocked,
    };

    static PerformanceSafetyDecision allowAuto() { return {Case::allowAuto, {}}; }
    static PerformanceSafetyDecision allowManual() { return {Case::allowManual, {}}; }
    static PerformanceSafetyDecision requiresConfirmation(std::string reason) {
        return {Case::requiresConfirmation, std::move(reason)};
    }
    static PerformanceSafetyDecision requiresAdminAuthorization(std::string reason) {
        return {Case::requiresAdminAuthorization, std::move(reason)};
    }
    static PerformanceSafetyDecision blocked(std::string reason) {
        return {Case::blocked, std::move(reason)};
    }

    Case kind() const { return kind_; }

    PerformanceRiskLevel risk() const {
        switch (kind_) {
            case Case::allowAuto:
                return PerformanceRiskLevel::safe;
            case Case::allowManual:
                return PerformanceRiskLevel::low;
            case Case::requiresConfirmation:
                return PerformanceRiskLevel::medium;
            case Case::requiresAdminAuthorization:
                return PerformanceRiskLevel::high;
            case Case::blocked:
                return PerformanceRiskLevel::blocked;
        }
        return PerformanceRiskLevel::blocked;
    }

    // The reason, for the three cases that carry one.
    std::optional<std::string> message() const {
        if (kind_ == Case::allowAuto || kind_ == Case::allowManual)
            return std::nullopt;
        return reason_;
    }

    // No decision pre-selects a task on its own.
    bool isDefaultSelected() const { return false; }

    bool operator==(const PerformanceSafetyDecision&) const = default;

  private:
    PerformanceSafetyDecision(Case kind, std::string reason)
        : kind_(kind), reason_(std::move(reason)) {}

    Case kind_;
    std::string reason_;
};

}  // namespace brivane
