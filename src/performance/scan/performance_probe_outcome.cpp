/*
 * Gives each outcome kind a fixed text name.
 */
#include "performance/scan/performance_probe_outcome.h"

namespace brivane {

std::string_view performanceProbeOutcomeKindName(PerformanceProbeOutcomeKind kind) {
    switch (kind) {
        case PerformanceProbeOutcomeKind::success:
            return "success";
        case PerformanceProbeOutcomeKind::unavailable:
            return "unavailable";
        case PerformanceProbeOutcomeKind::timedOut:
            return "timedOut";
    }
    // Reached only when kind holds a number outside the enumerators; the function still has to
    // return something.
    return "unavailable";
}

}  // namespace brivane
