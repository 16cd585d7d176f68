// The command runner the performance features hand every privileged request to: each
// request passes the readiness gate and goes to the helper on a connection of its own;
// nothing is kept between requests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helper/model/performance_command_request.h"
#include "helper/model/performance_command_result.h"
#include "performance/client/performance_privileged_helper_gate.h"
#include "performance/client/performance_privileged_helper_installing.h"

namespace brivane {

// Throws; a non-zero exit status is a result.
using PerformanceCommandRunner =
    std::function<PerformanceCommandResult(const PerformanceCommandRequest& request)>;

struct PerformancePrivilegedHelperCommandRunner {
    PerformancePrivilegedHelperCommandRunner() = delete;
    // The deadline of the health check and the background-task dump; requests that run
    // a command get the gate's longer command timeout.
    static constexpr double kTimeout = 30;
};

// The default installer, the running application's bundle (read once) and 30 s.
PerformanceCommandRunner makePrivilegedHelperCommandRunner();
// Why the default installer's helper could not take a request now (the gate's own test);
// none when it could.
std::function<std::optional<std::string>()> makePrivilegedHelperReadinessCheck();

// The same over a given installer, bundle and gate.
PerformanceCommandRunner makePrivilegedHelperCommandRunner(
    std::shared_ptr<PerformancePrivilegedHelperInstalling> installer, std::string appBundleURL,
    double timeout = PerformancePrivilegedHelperCommandRunner::kTimeout,
    PerformancePrivilegedHelperGateOptions options = {});

}  // namespace brivane
