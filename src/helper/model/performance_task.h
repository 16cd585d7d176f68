// One thing the performance feature found and could do: a maintenance command, a
// login item or a background item, with its safety decision, availability, evidence
// and the command it would run. Fixed once built, except whether it is selected.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helper/model/launchd_runtime_state.h"
#include "helper/model/login_item_origin.h"
#include "helper/model/performance_capability_id.h"
#include "helper/model/performance_command_descriptor.h"
#include "helper/model/performance_default_selection_reason.h"
#include "helper/model/performance_ownership.h"
#include "helper/model/performance_risk_level.h"
#include "helper/model/performance_safety_decision.h"
#include "helper/model/performance_task_availability.h"
#include "helper/model/performance_task_evidence.h"
#include "helper/model/performance_task_kind.h"
#include "platform/core/uuid.h"

namespace brivane {

class PerformanceTask {
  public:
    // What a builder supplies; the absent optionals of the first block are derived.
    struct Parameters {
        std::optional<PerformanceCapabilityID> capabilityID{};  // default: by `kind`
        PerformanceTaskKind kind = PerformanceTaskKind::releaseRAM;
        std::string title{};
        std::string subtitle{};
        std::string targetPath{};
        std::optional<std::string> iconPath{};
        std::optional<std::string> appName{};
        std::optional<PerformanceOwnership> ownership{};
        std::optional<PerformanceSafetyDecision> safetyDecision{};  // default: allowManual
        PerformanceTaskAvailability availability = PerformanceTaskAvailability::available();
        std::vector<PerformanceTaskEvidence> evidence{};
        std::optional<PerformanceDefaultSelectionReason> defaultSelectionReason{};
        std::optional<PerformanceCommandDescriptor> executionCommand{};
        std::optional<PerformanceRiskLevel> risk{};  // default: the decision's risk
        std::optional<LoginItemOrigin> loginItemOrigin{};
        LaunchdRuntimeState runtimeState = LaunchdRuntimeState::unknown();
        std::optional<bool> isSelected{};  // default: false
    };

    // Gives the task a fresh random id.
    explicit PerformanceTask(Parameters parameters);

    const platform::Uuid& id() const { return id_; }
    PerformanceCapabilityID capabilityID() const { return capabilityID_; }
    PerformanceTaskKind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    const std::string& subtitle() const { return subtitle_; }
    const std::string& targetPath() const { return targetPath_; }
    const std::optional<std::string>& iconPath() const { return iconPath_; }
    const std::optional<std::string>& appName() const { return appName_; }
    const std::optional<PerformanceOwnership>& ownership() const { return ownership_; }
    const PerformanceSafetyDecision& safetyDecision() const { return safetyDecision_; }
    const PerformanceTaskAvailability& availability() const { return availability_; }
    const std::vector<PerformanceTaskEvidence>& evidence() const { return evidence_; }
    const std::optional<PerformanceDefaultSelectionReason>& defaultSelectionReason() const {
        return defaultSelectionReason_;
    }
    const std::optional<PerformanceCommandDescriptor>& executionCommand() const {
        return executionCommand_;
    }
    PerformanceRiskLevel risk() const { return risk_; }
    const std::optional<LoginItemOrigin>& loginItemOrigin() const { return loginItemOrigin_; }
    const LaunchdRuntimeState& runtimeState() const { return runtimeState_; }

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected) { isSelected_ = selected; }

    // Every field, id and selection included: two tasks built alike are never equal.
    bool operator==(const PerformanceTask&) const = default;

  private:
    platform::Uuid id_;
    PerformanceCapabilityID capabilityID_;
    PerformanceTaskKind kind_;
    std::string title_;
    std::string subtitle_;
    std::string targetPath_;
    std::optional<std::string> iconPath_;
    std::optional<std::string> appName_;
    std::optional<PerformanceOwnership> ownership_;
    PerformanceSafetyDecision safetyDecision_;
    PerformanceTaskAvailability availability_;
    std::vector<PerformanceTaskEvidence> evidence_;
    std::optional<PerformanceDefaultSelectionReason> defaultSelectionReason_;
    std::optional<PerformanceCommandDescriptor> executionCommand_;
    PerformanceRiskLevel risk_;
    std::optional<LoginItemOrigin> loginItemOrigin_;
    LaunchdRuntimeState runtimeState_;
    bool isSelected_;
};

}  // namespace brivane

// Over the id and the selection: equal tasks agree on both.
template <>
struct std::hash<brivane::PerformanceTask> {
    std::size_t operator()(const brivane::PerformanceTask& task) const noexcept;
};
