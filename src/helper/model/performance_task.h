// One thing the performance feature found and could do: a maintenance command, a
// login item or a background item, with its safety decision, availability, evidence
// and the command it would run. Fixed once built, except whether it is selected.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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

    // Copies share the fixed part, so lists of many tasks copy cheaply.
    PerformanceTask(const PerformanceTask&) = default;
    PerformanceTask& operator=(const PerformanceTask&) = default;

    const platform::Uuid& id() const { return id_; }
    PerformanceCapabilityID capabilityID() const { return body_->capabilityID; }
    PerformanceTaskKind kind() const { return body_->kind; }
    const std::string& title() const { return body_->title; }
    const std::string& subtitle() const { return body_->subtitle; }
    const std::string& targetPath() const { return body_->targetPath; }
    const std::optional<std::string>& iconPath() const { return body_->iconPath; }
    const std::optional<std::string>& appName() const { return body_->appName; }
    const std::optional<PerformanceOwnership>& ownership() const { return body_->ownership; }
    const PerformanceSafetyDecision& safetyDecision() const { return body_->safetyDecision; }
    const PerformanceTaskAvailability& availability() const { return body_->availability; }
    const std::vector<PerformanceTaskEvidence>& evidence() const { return body_->evidence; }
    const std::optional<PerformanceDefaultSelectionReason>& defaultSelectionReason() const {
        return body_->defaultSelectionReason;
    }
    const std::optional<PerformanceCommandDescriptor>& executionCommand() const {
        return body_->executionCommand;
    }
    PerformanceRiskLevel risk() const { return body_->risk; }
    const std::optional<LoginItemOrigin>& loginItemOrigin() const { return body_->loginItemOrigin; }
    const LaunchdRuntimeState& runtimeState() const { return body_->runtimeState; }

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected) { isSelected_ = selected; }

    // Every field, id and selection included: two tasks built alike are never equal.
    bool operator==(const PerformanceTask& other) const;

  private:
    struct Body {
        PerformanceCapabilityID capabilityID;
        PerformanceTaskKind kind;
        std::string title;
        std::string subtitle;
        std::string targetPath;
        std::optional<std::string> iconPath;
        std::optional<std::string> appName;
        std::optional<PerformanceOwnership> ownership;
        PerformanceSafetyDecision safetyDecision;
        PerformanceTaskAvailability availability;
        std::vector<PerformanceTaskEvidence> evidence;
        std::optional<PerformanceDefaultSelectionReason> defaultSelectionReason;
        std::optional<PerformanceCommandDescriptor> executionCommand;
        PerformanceRiskLevel risk;
        std::optional<LoginItemOrigin> loginItemOrigin;
        LaunchdRuntimeState runtimeState;
        bool operator==(const Body&) const = default;
    };

    platform::Uuid id_;
    std::shared_ptr<const Body> body_;
    bool isSelected_;
};

}  // namespace brivane

// Over the id and the selection: equal tasks agree on both.
template <>
struct std::hash<brivane::PerformanceTask> {
    std::size_t operator()(const brivane::PerformanceTask& task) const noexcept;
};
