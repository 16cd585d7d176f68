/*
 * Compares two results field by field through tuples of references, so nothing is copied, and a
 * result built again from equal parameters still differs by its id.
 */
#include "helper/model/performance_dry_run_result.h"

#include <tuple>

namespace brivane {

bool PerformanceDryRunResult::operator==(const PerformanceDryRunResult& other) const {
    const auto fields = [](const PerformanceDryRunResult& result) {
        const Parameters& p = result.p_;
        return std::tie(result.id_, p.plan, p.outcome, p.message, p.auditMetadata, p.helperMetadata,
                        p.backupManifest, p.auditRecord, p.backupManifestURL, p.auditRecordURL);
    };
    return fields(*this) == fields(other);
}

}  // namespace brivane
