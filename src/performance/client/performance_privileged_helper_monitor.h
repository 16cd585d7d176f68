// The helper monitor of the Performance module: a snapshot of the connection plan on
// request, and a diagnostic that always leaves its evidence file behind. Immutable; any
// thread may use it.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "performance/client/performance_privileged_helper_diagnostics.h"
#include "performance/client/performance_privileged_helper_evidence_store.h"
#include "performance/client/performance_privileged_helper_installing.h"
#include "performance/client/performance_privileged_helper_monitor_snapshot.h"

namespace brivane {

struct PerformancePrivilegedHelperMonitor {
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer;
    PerformancePrivilegedHelperDiagnostics diagnostics;
    PerformancePrivilegedHelperEvidenceStore evidenceStore;

    // The default installer, the diagnostics over it with the default client factory,
    // and the standard evidence folder.
    static PerformancePrivilegedHelperMonitor standard();

    // Never throws and makes no request to the helper.
    PerformancePrivilegedHelperMonitorSnapshot currentSnapshot(
        const std::string& appBundleURL) const;

    // Never throws. Blocks for up to the timeout and, like every privileged call,
    // must not run on the main thread.
    PerformancePrivilegedHelperMonitorSnapshot runDiagnostic(const std::string& appBundleURL,
                                                             double timeout) const;

    // runDiagnostic on a worker of the utility queue; the caller's thread only waits on
    // the future, if it waits at all.
    std::future<PerformancePrivilegedHelperMonitorSnapshot> runDiagnosticInBackground(
        const std::string& appBundleURL, double timeout) const;
};

}  // namespace brivane
