/*
 * Compares plans field by field through tuples of references, without copying strings.
 */
#include "helper/model/performance_action_plan.h"

#include <tuple>

namespace brivane {

bool PerformanceActionPlan::operator==(const PerformanceActionPlan& other) const {
    // A field added to Parameters must be listed here too, or plans that differ only in it compare
    // equal.
    const auto fields = [](const PerformanceActionPlan& plan) {
        const Parameters& p = plan.p_;
        return std::tie(plan.id_, p.taskID, p.taskTitle, p.action, p.targetPath, p.commandPath,
                        p.arguments, p.safetyDecision, p.requiresAdminAuthorization, p.wouldExecute,
                        p.blockedReason, p.backupPlan, p.rollbackPlan, p.loginItemOrigin);
    };
    return fields(*this) == fields(other);
}

}  // namespace brivane
