/*
 * Hashes a rollback result from five fields; auditWriteError stays out, so results differing only
 * there hash alike yet compare unequal.
 */
#include "helper/model/performance_rollback_result.h"

#include "helper/model/model_hash.h"

std::size_t std::hash<brivane::PerformanceRollbackResult>::operator()(
    const brivane::PerformanceRollbackResult& r) const noexcept {
    return brivane::model_hash::values(r.manifest, r.outcome, r.message, r.auditRecord,
                                       r.auditRecordURL);
}
