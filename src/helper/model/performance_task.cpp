#include "helper/model/performance_task.h"

#include "helper/model/model_hash.h"

namespace brivane {

namespace {

PerformanceSafetyDecision settledDecision(const std::optional<PerformanceSafetyDecision>& given) {
    return given ? *given : PerformanceSafetyDecision::allowManual();
}

}  // namespace

PerformanceTask::PerformanceTask(Parameters p)
    : id_(platform::Uuid::random()),
      capabilityID_(p.capabilityID.value_or(brivane::capabilityID(p.kind))),
      kind_(p.kind),
      title_(std::move(p.title)),
      subtitle_(std::move(p.subtitle)),
      targetPath_(std::move(p.targetPath)),
      iconPath_(std::move(p.iconPath)),
      appName_(std::move(p.appName)),
      ownership_(std::move(p.ownership)),
      safetyDecision_(settledDecision(p.safetyDecision)),
      availability_(std::move(p.availability)),
      evidence_(std::move(p.evidence)),
      defaultSelectionReason_(std::move(p.defaultSelectionReason)),
      executionCommand_(std::move(p.executionCommand)),
      risk_(p.risk.value_or(safetyDecision_.risk())),
      loginItemOrigin_(std::move(p.loginItemOrigin)),
      runtimeState_(std::move(p.runtimeState)),
      isSelected_(p.isSelected.value_or(false)) {}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceTask>::operator()(
    const brivane::PerformanceTask& task) const noexcept {
    return brivane::model_hash::values(task.id(), task.isSelected());
}
