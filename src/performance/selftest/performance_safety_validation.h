// The performance safety self-test: without a window, without the helper process and
// without changing the machine, it checks that the performance feature still makes the
// decisions it was designed to make. The policy side compares safety verdicts with a
// fixed table; the execution side runs capability builders, the helper's service core,
// the client, the installer's readiness, diagnostics, monitor and evidence against
// doubles. Every check that fails adds one record; nothing throws out of a group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helper/model/performance_safety_decision.h"

namespace brivane {

struct PerformanceSafetyValidation {
    enum class DecisionKind : std::uint8_t {
        allowAuto,
        allowManual,
        requiresConfirmation,
        requiresAdminAuthorization,
        blocked,
    };

    struct FixtureFailure {
        std::string name;
        DecisionKind expected = DecisionKind::allowAuto;
        DecisionKind actual = DecisionKind::allowAuto;
        bool operator==(const FixtureFailure&) const = default;
    };

    struct ExecutionFixtureFailure {
        std::string name;
        std::string reason;
        bool operator==(const ExecutionFixtureFailure&) const = default;
    };

    using Failures = std::vector<ExecutionFixtureFailure>;

    // The kind of a decision; the reason text is dropped.
    static DecisionKind kindOf(const PerformanceSafetyDecision& decision);
    static std::string_view name(DecisionKind kind);

    // The decision table, in order; a fixed fake home stands in for the user's, so the
    // name of the user's folder never changes a verdict.
    static std::vector<FixtureFailure> validatePolicyFixtures();

    // Every execution-side group in its fixed order, inside a temporary root and home
    // made for the run (the home, the stores and the tools the capabilities look for),
    // which are removed afterwards.
    static Failures validateExecutionFixtures();
};

}  // namespace brivane
