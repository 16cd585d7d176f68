// What running one performance task would do: the command, the safety decision, the
// backup taken first and how the action is undone. Fixed once built.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/login_item_origin.h"
#include "helper/model/performance_action_kind.h"
#include "helper/model/performance_safety_decision.h"
#include "platform/core/uuid.h"

namespace brivane {

class PerformanceActionPlan {
  public:
    // Every field but the id. The builder settles the three derived fields:
    // requiresAdminAuthorization exactly for a requiresAdminAuthorization decision,
    // wouldExecute exactly for allowAuto and allowManual, blockedReason the text of a
    // blocked decision.
    struct Parameters {
        platform::Uuid taskID{};
        std::string taskTitle{};
        PerformanceActionKind action{};
        std::string targetPath{};
        std::optional<std::string> commandPath{};
        std::vector<std::string> arguments{};
        PerformanceSafetyDecision safetyDecision;
        bool requiresAdminAuthorization = false;
        bool wouldExecute = false;
        std::optional<std::string> blockedReason{};
        std::optional<std::string> backupPlan{};
        std::optional<std::string> rollbackPlan{};
        std::optional<LoginItemOrigin> loginItemOrigin{};
    };

    // Gives the plan a fresh random id.
    explicit PerformanceActionPlan(Parameters parameters)
        : id_(platform::Uuid::random()), p_(std::move(parameters)) {}

    const platform::Uuid& id() const { return id_; }
    const platform::Uuid& taskID() const { return p_.taskID; }
    const std::string& taskTitle() const { return p_.taskTitle; }
    PerformanceActionKind action() const { return p_.action; }
    const std::string& targetPath() const { return p_.targetPath; }
    const std::optional<std::string>& commandPath() const { return p_.commandPath; }
    const std::vector<std::string>& arguments() const { return p_.arguments; }
    const PerformanceSafetyDecision& safetyDecision() const { return p_.safetyDecision; }
    bool requiresAdminAuthorization() const { return p_.requiresAdminAuthorization; }
    bool wouldExecute() const { return p_.wouldExecute; }
    const std::optional<std::string>& blockedReason() const { return p_.blockedReason; }
    const std::optional<std::string>& backupPlan() const { return p_.backupPlan; }
    const std::optional<std::string>& rollbackPlan() const { return p_.rollbackPlan; }
    const std::optional<LoginItemOrigin>& loginItemOrigin() const { return p_.loginItemOrigin; }

    // Every field, the id included.
    bool operator==(const PerformanceActionPlan& other) const;

  private:
    platform::Uuid id_;
    Parameters p_;
};

}  // namespace brivane

// Over the id: equal plans share it.
template <>
struct std::hash<brivane::PerformanceActionPlan> {
    std::size_t operator()(const brivane::PerformanceActionPlan& plan) const noexcept {
        return std::hash<brivane::platform::Uuid>{}(plan.id());
    }
};
