/*
 * Turns connection plans and diagnostic results into monitor snapshots, each with a phase, a
 * message and a time. A plain snapshot comes straight from a fresh connection plan. A diagnostic
 * one takes its plan and message from the diagnostics' result, then goes to the evidence store,
 * whose path is filled in last. The background variant runs the same diagnostic on a utility queue
 * and delivers it through a future.
 */
#include "performance/client/performance_privileged_helper_monitor.h"

#include "performance/client/performance_privileged_helper_installer.h"
#include "platform/dispatch/dispatch_queue.h"

namespace brivane {

namespace {

using Phase = PerformancePrivilegedHelperMonitorPhase;
using Action = PerformancePrivilegedHelperConnectionAction;
using Outcome = PerformancePrivilegedHelperDiagnosticOutcome;

// The break and any value outside the enumeration both reach the final return, so an action that
// is not mapped reads as unavailable, never as ready.
Phase phaseFor(Action action) {
    switch (action) {
        case Action::connect:
            return Phase::readyForXPC;
        case Action::registerHelper:
            return Phase::readyToRegister;
        case Action::approveInSystemSettings:
            return Phase::requiresApproval;
        case Action::repairBundle:
            return Phase::invalidBundle;
        case Action::unavailable:
            break;
    }
    return Phase::unavailable;
}

// A helper that was registered but does not connect yet is shown as requiring approval, not as
// completed. The three outcomes that break share the phase failed; the exact one stays readable in
// the snapshot's diagnosticResult.
Phase phaseFor(Outcome outcome) {
    switch (outcome) {
        case Outcome::healthy:
            return Phase::completed;
        case Outcome::registered:
        case Outcome::requiresApproval:
            return Phase::requiresApproval;
        case Outcome::invalidBundle:
            return Phase::invalidBundle;
        case Outcome::unavailable:
            return Phase::unavailable;
        case Outcome::incompatibleVersion:
        case Outcome::xpcFailed:
        case Outcome::helperFailed:
            break;
    }
    return Phase::failed;
}

}  // namespace

PerformancePrivilegedHelperMonitor PerformancePrivilegedHelperMonitor::standard() {
    // The installer is copied into both places, so the monitor's own plans and the diagnostics ask
    // the same object.
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer =
        PerformancePrivilegedHelperInstaller::standard();
    return {installer, PerformancePrivilegedHelperDiagnostics{installer},
            PerformancePrivilegedHelperEvidenceStore::standard()};
}

PerformancePrivilegedHelperMonitorSnapshot PerformancePrivilegedHelperMonitor::currentSnapshot(
    const std::string& appBundleURL) const {
    auto plan = PerformancePrivilegedHelperConnectionPlan::make(*installer, appBundleURL);
    const Phase phase = phaseFor(plan.action);
    // Phase and message are read before the plan is moved into the snapshot; afterwards the plan
    // may have been emptied.
    std::string message = plan.message();
    return {platform::wallNow(), phase,        std::move(plan),
            std::nullopt,        std::nullopt, std::move(message)};
}

PerformancePrivilegedHelperMonitorSnapshot PerformancePrivilegedHelperMonitor::runDiagnostic(
    const std::string& appBundleURL, double timeout) const {
    PerformancePrivilegedHelperMonitorSnapshot snapshot;
    try {
        PerformancePrivilegedHelperDiagnosticResult result = diagnostics.run(appBundleURL, timeout);
        snapshot.generatedAt = platform::wallNow();
        snapshot.phase = phaseFor(result.outcome);
        snapshot.connectionPlan = result.preparation.finalPlan;
        snapshot.message = result.message;
        // Moved last, because the three lines above still read from result.
        snapshot.diagnosticResult = std::move(result);
    } catch (const std::exception& error) {
        // A registration error: no plan, no result, only what went wrong.
        snapshot = {platform::wallNow(), Phase::failed, std::nullopt,
                    std::nullopt,        std::nullopt,  error.what()};
    }
    try {
        // The evidence is made while diagnosticEvidenceURL is still empty, so it cannot hold its
        // own path. This also runs after a failed diagnostic, so failures leave evidence too.
        snapshot.diagnosticEvidenceURL = evidenceStore.write(
            PerformancePrivilegedHelperDiagnosticEvidence::make(snapshot, appBundleURL));
    } catch (const std::exception&) {
        // Evidence that cannot be written leaves the answer as it is, without a path.
    }
    return snapshot;
}

std::future<PerformancePrivilegedHelperMonitorSnapshot>
PerformancePrivilegedHelperMonitor::runDiagnosticInBackground(const std::string& appBundleURL,
                                                              double timeout) const {
    // A promise can only be moved; the shared pointer lets the closure be copied and keeps the
    // promise alive until the task has answered.
    auto promise = std::make_shared<std::promise<PerformancePrivilegedHelperMonitorSnapshot>>();
    std::future<PerformancePrivilegedHelperMonitorSnapshot> future = promise->get_future();
    // The monitor is captured by value, so the task does not depend on the caller's object.
    // Dropping the returned future does not block, unlike one from std::async.
    platform::globalQueue(platform::QualityOfService::utility)
        .async([monitor = *this, appBundleURL, timeout, promise] {
            promise->set_value(monitor.runDiagnostic(appBundleURL, timeout));
        });
    return future;
}

}  // namespace brivane
