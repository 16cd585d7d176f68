/*
 * Builds tasks, compares them and hashes them. The constructor settles the defaults and then
 * freezes the result in a shared const body; the id and the selection flag stay outside it, so
 * copies share the body and the id but are selected independently.
 */
#include "helper/model/performance_task.h"

#include "helper/model/model_hash.h"

namespace brivane {

namespace {

PerformanceSafetyDecision settledDecision(const std::optional<PerformanceSafetyDecision>& given) {
    return given ? *given : PerformanceSafetyDecision::allowManual();
}

}  // namespace

PerformanceTask::PerformanceTask(Parameters p)
    : id_(platform::Uuid::random()), isSelected_(p.isSelected.value_or(false)) {
    const PerformanceSafetyDecision decision = settledDecision(p.safetyDecision);
    // An explicit risk wins, so a task's risk can differ from that of its safety decision. The
    // decision must be settled first because it supplies the fallback.
    const PerformanceRiskLevel risk = p.risk.value_or(decision.risk());
    body_ = std::make_shared<const Body>(Body{
        .capabilityID = p.capabilityID.value_or(brivane::capabilityID(p.kind)),
        .kind = p.kind,
        .title = std::move(p.title),
        .subtitle = std::move(p.subtitle),
        .targetPath = std::move(p.targetPath),
        .iconPath = std::move(p.iconPath),
        .appName = std::move(p.appName),
        .ownership = std::move(p.ownership),
        .safetyDecision = decision,
        .availability = std::move(p.availability),
        .evidence = std::move(p.evidence),
        .defaultSelectionReason = std::move(p.defaultSelectionReason),
        .executionCommand = std::move(p.executionCommand),
        .risk = risk,
        .loginItemOrigin = std::move(p.loginItemOrigin),
        .runtimeState = std::move(p.runtimeState),
    });
}

bool PerformanceTask::operator==(const PerformanceTask& other) const {
    // Copies point to the same body, so the pointer test spares them the field-by-field
    // comparison.
    return id_ == other.id_ && isSelected_ == other.isSelected_ &&
           (body_ == other.body_ || *body_ == *other.body_);
}

}  // namespace brivane

std::size_t std::hash<brivane::PerformanceTask>::operator()(
    const brivane::PerformanceTask& task) const noexcept {
    // Calling setSelected changes the hash.
    return brivane::model_hash::values(task.id(), task.isSelected());
}
