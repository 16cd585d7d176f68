/*
 * Wires the installer, readiness gate and operation client into one callable. The default runner
 * passes the standard installer and running bundle to the general overload, whose own defaults
 * supply the timeout and gate options.
 */
#include "performance/client/performance_privileged_helper_command_runner.h"

#include "performance/client/performance_privileged_helper_installer.h"
#include "platform/service/service_manager.h"

namespace brivane {

PerformanceCommandRunner makePrivilegedHelperCommandRunner() {
    return makePrivilegedHelperCommandRunner(PerformancePrivilegedHelperInstaller::standard(),
                                             platform::runningApplicationBundlePath());
}

std::function<std::optional<std::string>()> makePrivilegedHelperReadinessCheck() {
    // The installer and bundle path are fixed when the check is made, but the reason is worked out
    // anew on each call.
    return [installer = PerformancePrivilegedHelperInstaller::standard(),
            bundle = platform::runningApplicationBundlePath()] {
        return privilegedHelperUnavailableReason(*installer, bundle);
    };
}

PerformanceCommandRunner makePrivilegedHelperCommandRunner(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer, std::string appBundleURL,
    double timeout, PerformancePrivilegedHelperGateOptions options) {
    const PerformancePrivilegedOperationClient client{readinessGatedTransport(
        std::move(installer), std::move(appBundleURL), timeout, std::move(options))};
    // The client is captured by value, so the runner stays usable after this function returns.
    return [client](const PerformanceCommandRequest& request) { return client.execute(request); };
}

}  // namespace brivane
