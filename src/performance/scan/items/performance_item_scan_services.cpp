/*
 * Gives the scans the injected part when there is one and a shared default otherwise, so they need
 * no null tests of their own.
 */
#include "performance/scan/items/performance_item_scan_services.h"

namespace brivane {

const LaunchdOwnershipResolver& PerformanceItemScanServices::ownershipResolver() const {
    return ownership ? *ownership : LaunchdOwnershipResolver::shared();
}

const CodeSigningResolver& PerformanceItemScanServices::codeSigning() const {
    // Built on the first call that reaches it and shared by later ones.
    static const CodeSigningResolver shared;
    return signing ? *signing : shared;
}

platform::ProcessRunner& PerformanceItemScanServices::processRunner() const {
    return runner ? *runner : platform::defaultProcessRunner();
}

std::optional<LaunchdRuntimeProbe::Snapshot> PerformanceItemScanServices::captureRuntimeSnapshot()
    const {
    // An absent snapshot from the function is passed on as it is, without trying the probe.
    if (runtimeSnapshot)
        return runtimeSnapshot();
    return LaunchdRuntimeProbe(processRunner()).capture();
}

}  // namespace brivane
