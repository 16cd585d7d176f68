/*
 * Decides whether a privileged request may leave the application and how long it may take. The
 * transport reads the installer's state and validates the bundle on each call, then either throws
 * or sends over XPC with a deadline fitted to the request. The same readiness test is also offered
 * without sending anything.
 */
#include "performance/client/performance_privileged_helper_gate.h"

#include <cmath>

#include "performance/client/performance_privileged_helper_connection_plan.h"

namespace brivane {

double performancePrivilegedRequestTimeout(const PerformanceCommandRequest& request, double timeout,
                                           const PerformancePrivilegedHelperGateOptions& options) {
    const PerformancePrivilegedCapability capability = request.operation.capability();
    // Written as a negation so that NaN is caught along with zero and negative values; raising any
    // of them to the command timeout would hide a bad argument.
    if (!(timeout > 0) || capability == PerformancePrivilegedCapability::helperHealthCheck ||
        capability == PerformancePrivilegedCapability::dumpBTM) {
        return timeout;
    }
    // Only ever lengthens the deadline: with the default options 30 becomes 270, while 600 stays
    // 600.
    return std::fmax(timeout, options.commandTimeout);
}

std::optional<std::string> privilegedHelperUnavailableReason(
    const PerformancePrivilegedHelperInstalling& installer, const std::string& appBundleURL) {
    const PerformancePrivilegedHelperReadiness readiness{installer.currentState(),
                                                         installer.validateBundle(appBundleURL)};
    if (readiness.state.status == PerformancePrivilegedHelperStatus::enabled &&
        readiness.bundleValidationFailures.empty())
        return std::nullopt;
    return readiness.message();
}

PerformancePrivilegedTransport readinessGatedTransport(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer, std::string appBundleURL,
    double timeout, PerformancePrivilegedHelperGateOptions options) {
    // The closure owns its copies and a share of the installer, so it may outlive the caller that
    // built it.
    return [installer = std::move(installer), appBundleURL = std::move(appBundleURL), timeout,
            options = std::move(options)](const PerformanceCommandRequest& request) {
        // Asked anew each time: a helper disabled or removed since the last request is
        // caught before any connection.
        const PerformancePrivilegedHelperReadiness readiness{
            installer->currentState(), installer->validateBundle(appBundleURL)};
        if (readiness.state.status != PerformancePrivilegedHelperStatus::enabled ||
            !readiness.bundleValidationFailures.empty()) {
            throw PerformancePrivilegedClientError::helperUnavailable(
                readiness.message() + " service=" + readiness.state.serviceName +
                " plist=" + readiness.state.plistName +
                " capability=" + std::string(rawValue(request.operation.capability())));
        }
        // The service name comes from the state just read, so the request goes to the very service
        // that was found enabled.
        return PerformancePrivilegedOperationClient::sendOverXPC(
            request, readiness.state.serviceName,
            performancePrivilegedRequestTimeout(request, timeout, options), options.endpoint);
    };
}

}  // namespace brivane
